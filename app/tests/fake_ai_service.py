#!/usr/bin/env python3
"""A stand-in for OpenAI's API on the loopback address, for trying the real
program's track build by hand or from a start-up script.

It answers in the service's own shapes: GET /v1/models lists the program's
OpenAI models, POST /v1/chat/completions answers whole or as server-sent
events when the request asks for a stream. What it answers depends on the
call: the producer's plan is a trance track in D minor with a PAD, an ARP
and a lead on synth strips 6 to 8; each writer writes plain parts for the strips
its prompt lists; the later calls (sections, fills, transitions) add
nothing. Every call is appended to the log as one JSON line; with --key,
each line also says whether the call carried that key.

    fake_ai_service.py --port-file /tmp/port --log /tmp/calls.jsonl [--key sk-...]

It listens on 127.0.0.1 only and exits on SIGTERM.
"""

import argparse
import json
import re
import signal
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODELS = ["gpt-6.2-sol", "gpt-6.1-terra", "gpt-5.4", "gpt-5.4-mini", "gpt-6-luna"]

# The synths sit on strips 6, 7 and 8, the strips whose key pitch the plan's
# key moves while they are still empty loop strips: a PAD, the ARP (the app
# writes it from the chords under it and the lead's hand) and the lead.
PLAN = {
    "genre_sheet": "psychedelic",
    "tempo": 138, "root": "D", "scale": "minor",
    "genre": "trance", "genre2": None, "folder": None,
    "progression_id": "drone", "richness": 1, "swing": 50, "energy": 3,
    "master": {"anchor": "CHORD PROGRESSION", "slot": 4}, "hero2": None,
    "band": "default",
    "options": [],
    "slots": [
        {"slot": 0, "role": "DRUM KIT", "engine": "kit",
         "kit": {"name": "NIGHT", "pads": [["punchy"], ["tight"], ["dry"], None, None, None, None, None]},
         "intent": "four on the floor"},
        {"slot": 1, "role": "TOP LOOP", "engine": "slice", "instrument": "top_loops", "intent": "a top loop"},
        {"slot": 2, "role": "PERCUSSION", "engine": "sample", "instrument": "percussion", "intent": "a shaker"},
        {"slot": 3, "role": "BASS", "engine": "sample", "instrument": "bass", "intent": "roots under every kick"},
        {"slot": 4, "role": "CHORDS", "engine": "sample", "instrument": "keys_piano",
         "intent": "held sevenths, one voicing per change"},
        {"slot": 5, "role": "AMBIENT", "engine": "synth", "preset": "PAD", "instrument": "ambient",
         "intent": "a pad on the changing root"},
        {"slot": 6, "role": "ARP", "engine": "synth", "preset": "TRANCE PLUCK", "instrument": "keys_piano",
         "intent": "sixteenths through the chord, an octave over the hook"},
        {"slot": 7, "role": "MAIN MELODY", "engine": "synth", "preset": "square lead", "instrument": "leads",
         "intent": "one hook, two bars"},
    ],
}

# Plain parts in degrees, so that they follow the session's chords.
GRIDS = {
    "CHORDS": "@ - - - - - - - @ - - - - - - - | @ - - - - - - - @ - - - - - - -",
    "BASS": "@B . @8 . @B . @8 . @B . @8 . @B . @5 . | @B . @8 . @B . @8 . @B . @8 . @B . @5 .",
    "LEAD": ". . @5 - . . @5 - . . @6 - . @5 . @3 | . . @5 - . . @5 - . . @7 - @5 - - .",
    "ATMOSPHERE": "@ - - - - - - - - - - - - - - - | @ - - - - - - - - - - - - - - -",
}


def writer_of(system):
    match = re.match(r"You are the ([A-Z ]+?) [—-]", system)
    return match.group(1).split()[0] if match else ""


def strips_of(user):
    """The slot numbers of YOUR STRIPS and whether each takes no grid."""
    strips, inside = [], False
    for line in user.splitlines():
        if line.startswith("YOUR STRIPS"):
            inside = True
            continue
        if inside:
            match = re.match(r"slot (\d+):", line)
            if not match:
                break
            strips.append((int(match.group(1)), "NO grid" in line))
    return strips


def reply_for(system, user):
    if system.startswith("You are the executive producer"):
        return "plan", json.dumps(PLAN)
    if "THE THIRD CALL" in user:
        return "sections", json.dumps({"sections": []})
    if "THE FILLS" in user:
        return "fills", json.dumps({"fills": [{"name": n, "slots": []} for n in ("SNARE ROLL", "KICK OUT", "THE CUT")]})
    if "TRANSITIONS" in user:
        return "transitions", json.dumps({"transitions": []})
    writer = writer_of(system)
    slots = []
    for slot, no_grid in strips_of(user):
        if no_grid or writer not in GRIDS:
            slots.append({"slot": slot, "bars": 1, "mode": "groove", "grid": ""})
        else:
            slots.append({"slot": slot, "bars": 2, "mode": "sequenced", "grid": GRIDS[writer],
                          "strum": writer in ("CHORDS", "ATMOSPHERE")})
    return "writer " + (writer or "?").lower(), json.dumps({"slots": slots})


class Service(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_lock = threading.Lock()
    log_path = None
    key = None

    def log_message(self, *args):
        pass

    def note(self, entry):
        if self.key is not None:
            entry["key_ok"] = self.headers.get("Authorization", "") == "Bearer " + self.key
        if self.log_path:
            with self.log_lock, open(self.log_path, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")

    def send(self, status, body, kind="application/json"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path.split("?")[0] == "/v1/models":
            self.note({"call": "models"})
            self.send(200, json.dumps({"object": "list",
                                       "data": [{"id": m, "object": "model", "owned_by": "openai"} for m in MODELS]}))
        else:
            self.send(404, json.dumps({"error": {"message": "no such path", "type": "invalid_request_error"}}))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        request = json.loads(self.rfile.read(length) or b"{}")
        if self.path != "/v1/chat/completions":
            self.send(404, json.dumps({"error": {"message": "no such path"}}))
            return
        messages = request.get("messages", [])
        system = next((m.get("content", "") for m in messages if m.get("role") in ("system", "developer")), "")
        user = next((m.get("content", "") for m in messages if m.get("role") == "user"), "")
        kind, text = reply_for(system, user)
        self.note({"call": kind, "model": request.get("model"), "stream": bool(request.get("stream")),
                   "reply": text})
        if not request.get("stream"):
            self.send(200, json.dumps({"id": "chatcmpl-local", "object": "chat.completion",
                                       "choices": [{"index": 0, "message": {"role": "assistant", "content": text},
                                                    "finish_reason": "stop"}],
                                       "usage": {"completion_tokens": len(text) // 4}}))
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Connection", "close")
        self.end_headers()

        def event(payload):
            self.wfile.write(("data: " + payload + "\n\n").encode("utf-8"))
            self.wfile.flush()

        for at in range(0, len(text), 400):
            event(json.dumps({"object": "chat.completion.chunk",
                              "choices": [{"index": 0, "delta": {"content": text[at:at + 400]},
                                           "finish_reason": None}]}))
        event(json.dumps({"object": "chat.completion.chunk",
                          "choices": [{"index": 0, "delta": {}, "finish_reason": "stop"}]}))
        event(json.dumps({"object": "chat.completion.chunk", "choices": [],
                          "usage": {"completion_tokens": len(text) // 4}}))
        event("[DONE]")
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    parser.add_argument("--key")
    args = parser.parse_args()
    Service.log_path = args.log
    Service.key = args.key
    server = ThreadingHTTPServer(("127.0.0.1", 0), Service)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    with open(args.port_file, "w", encoding="utf-8") as out:
        out.write(str(server.server_address[1]))
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
