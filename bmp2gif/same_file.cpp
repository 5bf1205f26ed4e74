#include "same_file.h"

#include <filesystem>
#include <map>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

// One name for a file however its path is spelt: its device and inode
// where it exists (a hard link is the same file), else its path made
// absolute with links and "." and ".." resolved.
std::string FileIdentity(const std::string& path) {
#if !defined(_WIN32)
  struct stat status;
  if (stat(path.c_str(), &status) == 0) {
    return "inode " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
#endif
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return "path " + (error ? path : resolved.string());
}

}  // namespace

std::string SameFileProblem(const std::vector<FileJob>& jobs) {
  std::map<std::string, std::string> inputs;  // identity -> the path given
  for (const FileJob& job : jobs) {
    if (job.inputPath != StandardStream) inputs.emplace(FileIdentity(job.inputPath), job.inputPath);
  }
  std::map<std::string, std::string> outputs;
  for (const FileJob& job : jobs) {
    if (job.outputPath == StandardStream) continue;
    const std::string identity = FileIdentity(job.outputPath);
    const auto input = inputs.find(identity);
    if (input != inputs.end()) {
      return "the GIF " + job.outputPath + " would be written over the input file " + input->second;
    }
    const auto earlier = outputs.emplace(identity, job.outputPath);
    // One path given once for all the inputs is the one GIF of --animate;
    // the parser refuses it for anything else.
    if (!earlier.second && earlier.first->second != job.outputPath) {
      return "two of the input files would both be written to " + earlier.first->second + " (also named " +
             job.outputPath + ")";
    }
  }
  return "";
}
