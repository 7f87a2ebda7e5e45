#pragma once

#include <string>
#include <vector>

namespace quaddle {

// A file's address for the desktop: "file://" and its path's bytes, percent-encoded where they
// are no plain characters, so that a name that is not UTF-8 still names the file.
std::string FileUri(const std::string& path);

// Shows `files` (paths as bytes) in the desktop's file manager with the files selected, through
// its session bus interface (org.freedesktop.FileManager1.ShowItems); where no file manager
// answers there, the folder of the first file is opened with xdg-open. Nothing waits for either.
void ShowInFileManager(const std::vector<std::string>& files);

}  // namespace quaddle
