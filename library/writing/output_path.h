// Which file a GIF named by a path goes to: the path itself, or the file its
// symbolic links lead to, so that a link named as the GIF is kept and its
// target replaced (as sed --follow-symlinks does).
#pragma once

#include "bitmap_to_gif.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

// ZelOk with file (from malloc) naming the file to write: path, or on POSIX
// the end of its links. ZelCannotOpenOutput with error set (ELOOP: too many
// links; EACCES: a link MayFollowLink forbids), or ZelOutOfMemory.
ZelStatus ResolveOutputPath(const char* path, char*& file, int& error);

#ifndef _WIN32
// The folder holding path's last name, from malloc; null when out of memory.
char* FolderOf(const char* path);

// Linux's rule for links, kept on every system: in a sticky folder that
// everyone may write, a link is followed only when it belongs to the
// caller or to the folder's owner. Anyone could have put it there, to make
// the caller write a file of theirs.
bool MayFollowLink(mode_t folderMode, uid_t folderOwner, uid_t linkOwner, uid_t caller);
#endif
