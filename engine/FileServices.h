#pragma once

#include <string>

#include "WhyNot.h"

namespace quaddle {

// True when the path names an existing directory; false for a file, a missing or an empty path.
bool IsDirectory(const std::string& path);

// Makes sure a directory exists, creating missing parents from the outermost inwards. A directory
// that cannot be created is passed over in silence. Throws Error("Unable to create directory") on
// an empty path, which is also what a bare relative name reaches as its parent.
void CreateDirectoryPath(const std::string& path);

// True when the path names an existing regular file (not a directory).
bool FileExists(const std::string& path);

// The file that starting `program` would run: a name holding "/" is taken as it is (relative to
// the current directory), a bare name is looked up on PATH; either way a regular file that this
// user may run. Empty when there is none, so that the existence test and the start agree.
std::string ResolveProgram(const std::string& program);

// True when anything at all lies at the path, a dangling symbolic link included.
bool PathOccupied(const std::string& path);

// Moves what lies at the path (a file, a symbolic link itself, a directory) to the desktop trash
// as the freedesktop.org Trash specification says, so that file managers can restore it: the
// user's own trash for the home's file system, a file system's top-directory trash for others.
// Nothing stands in the way only once the trash holds an entry that restores it to this path.
// Otherwise the answer says why it cannot be trashed or why the trash could not record it: the
// file is then where it was, or, should even putting it back fail, the answer says where it is.
WhyNot RecycleFile(const std::string& path);

}  // namespace quaddle
