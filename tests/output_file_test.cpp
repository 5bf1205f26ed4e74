// Replacing a GIF file through the library's file functions: symbolic links,
// permissions and owners, the old file when a write fails, and the system's
// reason for a failure in the report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_to_gif.h"
#include "test_support.h"
#include "writing/output_path.h"

namespace fs = std::filesystem;

#ifdef ZELLIB_COUNTS_FLUSHES
// The library's flushes pass through here (the test is linked with --wrap),
// from any thread: the threads' tests convert to files at once.
namespace {
std::atomic<int> flushes{0};
}
extern "C" int __real_fsync(int descriptor);
extern "C" int __wrap_fsync(int descriptor) {
  ++flushes;
  return __real_fsync(descriptor);
}
#endif

namespace {

constexpr uid_t Nobody = 65534;
constexpr uid_t Stranger = 12345;  // neither the caller nor a folder's owner

// Folder permissions and a folder's sticky bit bind only a user without
// privileges: as root, the calls run as nobody.
void DropPrivileges() {
  if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) _exit(100);
}

struct Attempt {
  ZelStatus status;
  int systemError;
};

// "status systemError", the way a child process hands an Attempt back.
std::string Printed(const Attempt& attempt) {
  return std::to_string(attempt.status) + " " + std::to_string(attempt.systemError);
}

class OutputFile : public testing::Test {
 protected:
  Attempt Convert(const fs::path& gif) const {
    ZelConvertReport report{};
    report.structSize = sizeof report;
    report.systemError = -1;
    const ZelStatus status = ZelConvertBmpToFileEx(bmp_.data(), bmp_.size(), gif.c_str(), nullptr, &report);
    return {status, report.systemError};
  }
  // The attempt made in a child process as nobody, with its own umask and
  // file size limit.
  std::string ConvertAsNobody(const fs::path& gif, mode_t mask = 022, rlim_t sizeLimit = RLIM_INFINITY) const {
    return RunInChild([&] {
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{sizeLimit, sizeLimit};
             setrlimit(RLIMIT_FSIZE, &limit);
             umask(mask);
             DropPrivileges();
             std::printf("%s", Printed(Convert(gif)).c_str());
           })
        .output;
  }
  std::vector<uint8_t> Gif() const {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(ZelConvertBmpEx(bmp_.data(), bmp_.size(), nullptr, &bytes, &size, nullptr), ZelOk);
    std::vector<uint8_t> gif(bytes, bytes + size);
    ZelFreeGif(bytes);
    return gif;
  }
  // Every name under the folder, folders included, relative to it.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
      names.push_back(entry.path().lexically_relative(folder_.path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t ModeOf(const fs::path& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
  }

  const std::vector<uint8_t> bmp_ = MakeBmpFile(RandomImage(300, 200, 8, 5));
  TempFolder folder_;
};

// Linux's protected-links rule, which the library keeps on every system.
TEST(OutputPath, LinkInAStickyFolderOpenToAllIsFollowedOnlyForItsOwners) {
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner, linkOwner, caller;
    bool follows;
  };
  const Case cases[] = {
      {"an ordinary folder", 0755, 0, Stranger, 1000, true},
      {"a folder everyone may write", 0777, 0, Stranger, 1000, true},
      {"a sticky folder only its group may write", 01775, 0, Stranger, 1000, true},
      {"the caller's link", 01777, 0, 1000, 1000, true},
      {"the folder owner's link", 01777, 0, 0, 1000, true},
      {"a stranger's link", 01777, 0, Stranger, 1000, false},
      {"a stranger's link followed by root", 01777, 1000, Stranger, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayFollowLink(S_IFDIR | c.folderMode, c.folderOwner, c.linkOwner, c.caller), c.follows) << c.name;
  }
}

// A link named as the GIF is kept, and the file it leads to gets the GIF,
// replaced by a new file made beside it.
TEST_F(OutputFile, LinkIsKeptAndItsTargetReplaced) {
  struct Link {
    const char* name;
    std::string leadsTo;  // "@/" stands for the test's folder
  };
  struct Case {
    const char* name;
    std::vector<Link> links;  // the first one is named as the GIF
    const char* target;
    bool targetExists;
  };
  const Case cases[] = {
      {"beside it", {{"out.gif", "target.gif"}}, "target.gif", true},
      {"in another folder", {{"out.gif", "sub/target.gif"}}, "sub/target.gif", true},
      {"a chain, absolute and relative",
       {{"out.gif", "one"}, {"one", "@/sub/two"}, {"sub/two", "../target.gif"}},
       "target.gif",
       true},
      {"dangling", {{"out.gif", "sub/new.gif"}}, "sub/new.gif", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(folder_ / "sub");
    if (c.targetExists) WriteFileBytes(folder_ / c.target, std::vector<uint8_t>(100, 1));
    std::vector<std::string> expected = {c.target, "sub"};
    for (const Link& link : c.links) {
      std::string leadsTo = link.leadsTo;
      if (leadsTo.rfind("@/", 0) == 0) leadsTo = (folder_ / leadsTo.substr(2)).string();
      fs::create_symlink(leadsTo, folder_ / link.name);
      expected.push_back(link.name);
    }
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(Printed(Convert(folder_ / c.links[0].name)), Printed({ZelOk, 0}));
    EXPECT_EQ(ReadFileBytes(folder_ / c.target), Gif());
    EXPECT_EQ(Listing(), expected);
    for (const Link& link : c.links) EXPECT_TRUE(fs::is_symlink(folder_ / link.name)) << link.name;
    for (const auto& entry : fs::directory_iterator(folder_.path())) fs::remove_all(entry.path());
  }
}

TEST_F(OutputFile, LinksThatLeadNowhereAreRefused) {
  fs::create_symlink("b", folder_ / "a");
  fs::create_symlink("a", folder_ / "b");
  EXPECT_EQ(Printed(Convert(folder_ / "a")), Printed({ZelCannotOpenOutput, ELOOP}));
  fs::create_symlink("missing/out.gif", folder_ / "c");
  EXPECT_EQ(Printed(Convert(folder_ / "c")), Printed({ZelCannotOpenOutput, ENOENT}));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a", "b", "c"}));
}

// In a sticky folder everyone may write, a link is followed only when it is
// the caller's or the folder owner's: one a stranger planted there, named as
// the GIF, must not make the caller write a file of the stranger's choosing.
TEST_F(OutputFile, StrangersLinkInAStickyFolderIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs other users to own the links";
  fs::permissions(folder_.path(), fs::perms(0755));
  const fs::path targets = folder_ / "targets";
  const fs::path sticky = folder_ / "sticky";
  fs::create_directory(targets);
  fs::permissions(targets, fs::perms(0777));
  fs::create_directory(sticky);
  fs::permissions(sticky, fs::perms(01777));
  struct Case {
    const char* name;
    uid_t linkOwner;
    Attempt expected;
  };
  for (const Case& c : {Case{"a stranger's", Stranger, {ZelCannotOpenOutput, EACCES}},
                        Case{"the caller's", Nobody, {ZelOk, 0}}, Case{"the folder owner's", 0, {ZelOk, 0}}}) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> old(5000, 0x42);
    WriteFileBytes(targets / "target", old);
    fs::permissions(targets / "target", fs::perms(0666));
    fs::create_symlink(targets / "target", sticky / "out.gif");
    ASSERT_EQ(lchown((sticky / "out.gif").c_str(), c.linkOwner, c.linkOwner), 0);
    EXPECT_EQ(ConvertAsNobody(sticky / "out.gif"), Printed(c.expected));
    EXPECT_EQ(ReadFileBytes(targets / "target"), c.expected.status == ZelOk ? Gif() : old);
    EXPECT_TRUE(fs::is_symlink(sticky / "out.gif"));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"sticky", "sticky/out.gif", "targets", "targets/target"}));
    fs::remove(sticky / "out.gif");
  }
}

TEST_F(OutputFile, ReplacedFileKeepsItsPermissions) {
  for (const mode_t mode : {0600, 0640, 0444, 0755}) {
    SCOPED_TRACE(mode);
    WriteFileBytes(folder_ / "out.gif", std::vector<uint8_t>(10, 1));
    ASSERT_EQ(chmod((folder_ / "out.gif").c_str(), mode), 0);
    EXPECT_EQ(Printed(Convert(folder_ / "out.gif")), Printed({ZelOk, 0}));
    EXPECT_EQ(ModeOf(folder_ / "out.gif"), mode);
    EXPECT_EQ(ReadFileBytes(folder_ / "out.gif"), Gif());
  }
}

#ifdef ZELLIB_COUNTS_FLUSHES
// A file that replaces another reaches the disk before the rename, and the
// folder after it (two flushes); a file new to its folder replaces nothing
// and is not flushed.
TEST_F(OutputFile, OnlyAReplacingFileIsFlushed) {
  flushes = 0;
  EXPECT_EQ(Printed(Convert(folder_ / "new.gif")), Printed({ZelOk, 0}));
  EXPECT_EQ(flushes, 0);
  EXPECT_EQ(Printed(Convert(folder_ / "new.gif")), Printed({ZelOk, 0}));
  EXPECT_EQ(flushes, 2);
  EXPECT_EQ(ReadFileBytes(folder_ / "new.gif"), Gif());
}
#endif

TEST_F(OutputFile, NewFileTakesTheUmask) {
  fs::permissions(folder_.path(), fs::perms(0777));
  for (const mode_t mask : {022, 077, 0}) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(ConvertAsNobody(folder_ / "new.gif", mask), Printed({ZelOk, 0}));
    EXPECT_EQ(ModeOf(folder_ / "new.gif"), 0666 & ~mask);
    fs::remove(folder_ / "new.gif");
  }
}

TEST_F(OutputFile, ReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteFileBytes(folder_ / "out.gif", std::vector<uint8_t>(10, 1));
  ASSERT_EQ(chown((folder_ / "out.gif").c_str(), Stranger, Stranger + 1), 0);
  ASSERT_EQ(chmod((folder_ / "out.gif").c_str(), 0640), 0);
  EXPECT_EQ(Printed(Convert(folder_ / "out.gif")), Printed({ZelOk, 0}));
  struct stat status;
  ASSERT_EQ(stat((folder_ / "out.gif").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, Stranger);
  EXPECT_EQ(status.st_gid, Stranger + 1);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// A file that cannot be replaced (here its folder is read-only; a sticky
// folder sends another user's file the same way) is written over in place
// only once the whole GIF is at hand and room for it is taken: a file size
// limit that stops it leaves the old file as it was.
TEST_F(OutputFile, FileWrittenInPlaceSurvivesAFailedWrite) {
  constexpr rlim_t SizeLimit = 8192;
  ASSERT_GT(Gif().size(), SizeLimit);
  fs::permissions(folder_.path(), fs::perms(0755));
  const std::vector<uint8_t> old(1000, 0x5A);
  const fs::path sub = folder_ / "sub";
  fs::create_directory(sub);
  WriteFileBytes(sub / "out.gif", old);
  fs::permissions(sub / "out.gif", fs::perms(0666));
  fs::permissions(sub, fs::perms(0555));
  EXPECT_EQ(ConvertAsNobody(sub / "out.gif", 022, SizeLimit), Printed({ZelWriteFailed, EFBIG}));
  EXPECT_EQ(ReadFileBytes(sub / "out.gif"), old);
  EXPECT_EQ(ConvertAsNobody(sub / "out.gif"), Printed({ZelOk, 0}));
  EXPECT_EQ(ReadFileBytes(sub / "out.gif"), Gif());
  EXPECT_EQ(Listing(), (std::vector<std::string>{"sub", "sub/out.gif"}));
  fs::permissions(sub, fs::perms(0755));
}

// An animation, which has no bound, is never held whole in memory to be
// written in place: where no new file can be made beside the path it is
// refused at its start, and where the new file cannot be renamed over another
// user's file in a sticky folder it is copied over that file a piece at a
// time.
TEST_F(OutputFile, AnAnimationIsNeverHeldWholeToBeWrittenInPlace) {
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t fileOwner;
    Attempt started;
  };
  const Case cases[] = {
      {"a read-only folder", 0555, Nobody, {ZelCannotOpenOutput, EACCES}},
      {"a sticky folder and a stranger's file", 01777, Stranger, {ZelOk, 0}},
  };
  std::vector<uint8_t> frame(64 * 48 * 4);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 256);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  ZelAnimation* inMemory = nullptr;
  ASSERT_EQ(ZelStartAnimation(nullptr, &inMemory), ZelOk);
  ASSERT_EQ(ZelAddRgbaFrame(inMemory, frame.data(), 64, 48, 64 * 4, 5), ZelOk);
  ASSERT_EQ(ZelFinishAnimation(inMemory, &bytes, &size), ZelOk);
  const std::vector<uint8_t> gif(bytes, bytes + size);
  ZelFreeGif(bytes);
  fs::permissions(folder_.path(), fs::perms(0755));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path sub = folder_ / "sub";
    fs::create_directory(sub);
    const std::vector<uint8_t> old(1000, 0x5A);
    WriteFileBytes(sub / "out.gif", old);
    fs::permissions(sub / "out.gif", fs::perms(0666));
    ASSERT_EQ(chown((sub / "out.gif").c_str(), c.fileOwner, c.fileOwner), 0);
    fs::permissions(sub, fs::perms(c.folderMode));
    const std::string printed = RunInChild([&] {
                                  DropPrivileges();
                                  ZelAnimation* animation = nullptr;
                                  errno = 0;
                                  ZelStatus status = ZelStartAnimationFile((sub / "out.gif").c_str(), nullptr,
                                                                           &animation);
                                  const int reason = errno;
                                  if (status == ZelOk) {
                                    status = ZelAddRgbaFrame(animation, frame.data(), 64, 48, 64 * 4, 5);
                                  }
                                  if (status == ZelOk) status = ZelFinishAnimation(animation, nullptr, nullptr);
                                  std::printf("%s", Printed({status, status == ZelOk ? 0 : reason}).c_str());
                                }).output;
    EXPECT_EQ(printed, Printed(c.started));
    EXPECT_EQ(ReadFileBytes(sub / "out.gif"), c.started.status == ZelOk ? gif : old);
    fs::permissions(sub, fs::perms(0755));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"sub", "sub/out.gif"}));
    fs::remove_all(sub);
  }
}

// The system's reason for a failure, and 0 on success.
TEST_F(OutputFile, ReportHoldsTheSystemsReason) {
  fs::create_symlink("/dev/full", folder_ / "full.gif");
  EXPECT_EQ(Printed(Convert(folder_ / "missing" / "out.gif")), Printed({ZelCannotOpenOutput, ENOENT}));
  EXPECT_EQ(Printed(Convert(folder_ / "full.gif")), Printed({ZelWriteFailed, ENOSPC}));
  EXPECT_EQ(Printed(Convert(folder_.path())), Printed({ZelCannotOpenOutput, EISDIR}));
  EXPECT_EQ(Printed(Convert(folder_ / "out.gif")), Printed({ZelOk, 0}));

  const fs::path readOnly = folder_ / "read-only";
  fs::create_directory(readOnly);
  fs::permissions(readOnly, fs::perms(0555));
  fs::permissions(folder_.path(), fs::perms(0755));
  EXPECT_EQ(ConvertAsNobody(readOnly / "out.gif"), Printed({ZelCannotOpenOutput, EACCES}));

  ZelConvertReport report{};
  report.structSize = sizeof report;
  report.systemError = -1;
  EXPECT_EQ(ZelConvertBmpFileEx((folder_ / "missing.bmp").c_str(), (folder_ / "x.gif").c_str(), nullptr, &report),
            ZelCannotOpenBitmap);
  EXPECT_EQ(report.systemError, ENOENT);

  // A caller whose report ends before systemError: it is not written.
  report.structSize = offsetof(ZelConvertReport, systemError);
  report.systemError = -1;
  EXPECT_EQ(ZelConvertBmpFileEx((folder_ / "missing.bmp").c_str(), (folder_ / "x.gif").c_str(), nullptr, &report),
            ZelCannotOpenBitmap);
  EXPECT_EQ(report.systemError, -1);
  EXPECT_FALSE(fs::exists(folder_ / "x.gif"));
}

}  // namespace
