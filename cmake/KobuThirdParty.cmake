# Everything the program links that does not live in this tree.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# --- JUCE, compiled once into one static library -------------------------------
find_package(JUCE CONFIG REQUIRED)
message(STATUS "JUCE ${JUCE_VERSION} from ${JUCE_DIR}")
pkg_check_modules(KOBU_CODECS REQUIRED IMPORTED_TARGET
  ogg vorbis vorbisenc vorbisfile flac libpng libjpeg zlib libcurl alsa freetype2)

add_library(kobu_juce STATIC)
target_link_libraries(kobu_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_audio_utils
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_cryptography
    juce::juce_recommended_config_flags
  PUBLIC
    PkgConfig::KOBU_CODECS Threads::Threads ${CMAKE_DL_LIBS} rt)
set(KOBU_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_REPORT_APP_USAGE=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_ALSA=1
  JUCE_JACK=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  DONT_SET_USING_JUCE_NAMESPACE=1)
# Version 8 has no splash screen and notes at every configure that these are
# ignored: only the framework that reads them gets them.
if(JUCE_VERSION VERSION_LESS 8)
  list(APPEND KOBU_JUCE_DEFINITIONS JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_USE_DARK_SPLASH_SCREEN=0)
endif()
target_compile_definitions(kobu_juce PUBLIC ${KOBU_JUCE_DEFINITIONS})
# The module targets are interface libraries: their sources compile into this
# one archive, and their include folders and definitions pass on to users.
target_include_directories(kobu_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:kobu_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(kobu_juce INTERFACE
  $<TARGET_PROPERTY:kobu_juce,COMPILE_DEFINITIONS>)
set_target_properties(kobu_juce PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(kobu_juce PRIVATE -w ${KOBU_SANITIZE_TEST_OPTIONS})
# The framework opens the X libraries itself and closes them at exit, after
# which the leak checker finds what their globals held unreachable, in code it
# can no longer name. Linked in, they stay loaded to the end.
if(KOBU_SANITIZE)
  pkg_check_modules(KOBU_X11 REQUIRED IMPORTED_TARGET x11 xext xcursor xinerama xrender xrandr)
  target_link_libraries(kobu_juce PUBLIC "-Wl,--push-state,--no-as-needed" PkgConfig::KOBU_X11 "-Wl,--pop-state")
endif()

# --- DSP and crypto libraries --------------------------------------------------
pkg_check_modules(KOBU_RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
pkg_check_modules(KOBU_FFTW REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(KOBU_SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The desktop's keyring (the Secret Service over D-Bus) for the AI keys.
pkg_check_modules(KOBU_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Debian 13's GLib names the system's own include folder among its folders;
# handed to the compiler ahead of the rest, it hides the C++ library's
# wrappers of the C headers (#include_next <stdlib.h> then finds nothing).
list(REMOVE_ITEM KOBU_SECRET_INCLUDE_DIRS "/usr/include")
# GLib's D-Bus for the engine's one call on the desktop (RealtimeKit).
pkg_check_modules(KOBU_GIO REQUIRED IMPORTED_TARGET gio-2.0)
list(REMOVE_ITEM KOBU_GIO_INCLUDE_DIRS "/usr/include")

# --- ONNX Runtime: the shared library scripts/setup takes from its npm package -
set(KOBU_ORT_DIR "${CMAKE_SOURCE_DIR}/third_party/onnxruntime" CACHE PATH
  "Folder holding libonnxruntime.so.1")
set(KOBU_ORT_LIBRARY "${KOBU_ORT_DIR}/libonnxruntime.so.1")
if(NOT EXISTS "${KOBU_ORT_LIBRARY}")
  message(FATAL_ERROR "${KOBU_ORT_LIBRARY} is missing: run scripts/setup")
endif()
add_library(kobu_onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(kobu_onnxruntime PROPERTIES
  IMPORTED_LOCATION "${KOBU_ORT_LIBRARY}"
  IMPORTED_SONAME "libonnxruntime.so.1"
  IMPORTED_NO_SONAME OFF)
