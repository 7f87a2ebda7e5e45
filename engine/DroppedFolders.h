#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quaddle {

// A dropped folder stands for the WAV and MP3 files inside it, so that a user can drop an album
// instead of selecting its tracks.

// One entry of a drop once its folders are opened: a file to convert, or a dropped folder that
// gave nothing to convert and why (the user is told of it).
struct DropEntry {
    std::string path;
    std::string folderSkipped;  // empty for a file
    std::size_t dropped = 0;    // which of the dropped paths it came from, counted from 0
};

// The drop with each folder replaced, where it stood, by the .wav and .mp3 files inside it
// (letter case ignored), found recursively in natural name order. Hidden files and folders and
// files of other kinds inside folders are passed over; a folder reached twice (through links, or
// dropped twice) is opened once. Paths that are not folders stay as they are, whatever they name.
std::vector<DropEntry> ExpandFolders(const std::vector<std::string>& dropped);

// Natural name order: runs of digits compare by their value ("track 2" before "track 10"), the
// rest by ASCII letters without case, then byte by byte, so that the order is total.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace quaddle
