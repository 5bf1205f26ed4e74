// Replacing a GIF file through the library's file functions: what happens to
// links, permissions and the old file when something goes wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t Nobody = 65534;

// Folder permissions and a folder's sticky bit bind only a user without
// privileges: as root, the calls run as nobody.
void DropPrivileges() {
  if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(100);
}

class OutputFile : public testing::Test {
 protected:
  ZelStatus Write(const fs::path& path) {
    return ZelWriteGifFile(path.c_str(), dib_.header.data(), dib_.header.size(), dib_.pixels.data(),
                           dib_.pixels.size(), nullptr);
  }
  static std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  const Dib dib_ = MakeDib(RandomImage(300, 200, 8, 5));
  TempFolder folder_;
};

// Another user's link named as the GIF in a sticky folder: the link cannot be
// replaced there, and the file it points to is never written through it.
TEST_F(OutputFile, LinkInAStickyFolderIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user to own the link";
  const std::vector<uint8_t> victim(5000, 0x42);
  WriteFileBytes(folder_ / "victim", victim);
  fs::permissions(folder_ / "victim", fs::perms(0666));
  fs::permissions(folder_.path(), fs::perms(0755));
  const fs::path sticky = folder_ / "sticky";
  fs::create_directory(sticky);
  fs::permissions(sticky, fs::perms(01777));
  fs::create_symlink(folder_ / "victim", sticky / "out.gif");
  const ProcessResult result = RunInChild([&] {
    DropPrivileges();
    _exit(Write(sticky / "out.gif"));
  });
  EXPECT_NE(result.exitStatus, ZelOk);
  EXPECT_EQ(ReadFileBytes(folder_ / "victim"), victim);
  EXPECT_TRUE(fs::is_symlink(sticky / "out.gif"));
  EXPECT_EQ(Listing(sticky), std::vector<std::string>{"out.gif"});
}

}  // namespace
