// One take saved as the program saves it, for scripts/kill-take-saves, which
// kills it at random moments of the save:
//   kobu_take_save_worker wav|mp3 TAKE DESTINATION
// Says "saving" just before the save starts and then "saved" or why not.
#include "master/MasterTakes.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: kobu_take_save_worker wav|mp3 TAKE DESTINATION\n";
        return 2;
    }
    const juce::String format (argv[1]);
    const juce::File take (juce::String::fromUTF8 (argv[2]));
    const juce::File destination (juce::String::fromUTF8 (argv[3]));
    std::cout << "saving" << std::endl;
    const auto why = format == "mp3" ? kobu::ui::takes::saveMp3 (take, destination)
                                     : kobu::ui::takes::saveWav (take, destination);
    std::cout << (why.isEmpty () ? juce::String ("saved") : why) << std::endl;
    return why.isEmpty () ? 0 : 1;
}
