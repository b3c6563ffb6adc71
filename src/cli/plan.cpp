#include "cli/plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "platform/errors.h"

namespace tarnwell::cli {
namespace {

namespace fs = std::filesystem;

bool is_stdio(const std::string& name) {
  return name == kStdioName;
}

// Whether `path` names the file that `st` describes.
bool is_file(const std::string& path, const struct stat& st) {
  struct stat other {};
  return ::stat(path.c_str(), &other) == 0 && other.st_dev == st.st_dev &&
         other.st_ino == st.st_ino;
}

void check_combination(const Options& opts) {
  const int modes = int{opts.output.has_value()} + int{opts.to_stdout} +
                    int{opts.suffix.has_value()} + int{opts.in_place};
  if (modes > 1)
    throw UsageError("choose one of -o, -c, -S and --in-place");
  if (opts.output_dir && (opts.output || opts.to_stdout || opts.in_place))
    throw UsageError("--output-dir goes with none of -o, -c and --in-place (-S names its files)");
  if (opts.output_dir &&
      (opts.inputs.empty() || std::count(opts.inputs.begin(), opts.inputs.end(), kStdioName) > 0))
    throw UsageError("standard input has no name to write under --output-dir; use -o");
  if (opts.output && opts.inputs.size() > 1)
    throw UsageError("-o takes one input; for several use -S SUFFIX or --in-place");
  if (std::count(opts.inputs.begin(), opts.inputs.end(), kStdioName) > 1)
    throw UsageError("standard input ('-') is named more than once");
  for (const std::string& input : opts.inputs) {
    if (input.empty())
      throw UsageError("an empty file name");
    if (modes == 0 && !opts.output_dir && !is_stdio(input))
      throw UsageError(input +
                       ": say where its result goes: -o OUTPUT, -c (standard output), "
                       "-S SUFFIX (beside it), --in-place or --output-dir DIR");
  }
}

Destination destination_of(const Options& opts) {
  if (opts.output)
    return is_stdio(*opts.output) ? Destination::kStdout : Destination::kFile;
  if (opts.suffix || opts.output_dir)
    return Destination::kFile;
  if (opts.in_place)
    return Destination::kInPlace;
  return Destination::kStdout;
}

// The task of one file that exists, or the reason it is refused.
struct Planner {
  const Options& opts;
  Plan plan;
  std::vector<std::pair<std::string, struct stat>> in_place_files;
  std::set<std::string> mirrored_outputs;

  void refuse(const std::string& name, const std::string& reason) {
    plan.refused.push_back({name, reason});
  }

  // The output of `input` under --output-dir: its path below `root` (the directory named that
  // it was found in), or its name alone.
  std::string mirrored(const std::string& input, const std::string& root) const {
    const fs::path below =
        root.empty() ? fs::path(input).filename() : fs::path(input).lexically_relative(root);
    const std::string output = (fs::path(*opts.output_dir) / below).string();
    return opts.suffix ? suffix_output(output, *opts.suffix) : output;
  }

  void add_file(const std::string& input, const struct stat& st, const std::string& root = "") {
    FileTask task{input, destination_of(opts), ""};
    const bool regular = S_ISREG(st.st_mode);
    if (opts.output_dir) {
      task.output = mirrored(input, root);
      task.make_folders = true;
      if (!mirrored_outputs.insert(task.output).second)
        return refuse(input, "its output " + task.output + " is another file's output too");
    } else if (opts.suffix) {
      task.output = suffix_output(input, *opts.suffix);
    } else if (opts.output) {
      task.output = *opts.output;
    }
    if ((opts.suffix || opts.in_place) && !regular)
      return refuse(input, "not a regular file; only -o and -c read it");
    if (task.to == Destination::kFile && !output_allowed(task.output, st))
      return;
    if (task.to == Destination::kInPlace && !first_time(input, st))
      return;
    plan.tasks.push_back(std::move(task));
  }

  // A file replaced twice in one run would come out as it went in.
  bool first_time(const std::string& input, const struct stat& st) {
    for (const auto& [name, seen] : in_place_files) {
      if (seen.st_dev == st.st_dev && seen.st_ino == st.st_ino) {
        refuse(input, "is the same file as " + name);
        return false;
      }
    }
    in_place_files.emplace_back(input, st);
    return true;
  }

  // An output that exists is replaced only with -f, never when it is the input itself.
  bool output_allowed(const std::string& output, const struct stat& input_st) {
    struct stat out {};
    if (::stat(output.c_str(), &out) != 0)
      return true;
    if (out.st_dev == input_st.st_dev && out.st_ino == input_st.st_ino) {
      refuse(output, "is the input itself; use --in-place");
      return false;
    }
    if (S_ISDIR(out.st_mode)) {
      refuse(output, "is a directory");
      return false;
    }
    if (S_ISREG(out.st_mode) && !opts.force) {
      refuse(output, "already exists (use -f to overwrite)");
      return false;
    }
    return true;
  }

  void add_directory(const std::string& dir) {
    if (!opts.recursive)
      return refuse(dir, "is a directory (use -r for the files in it)");
    if (opts.output)
      return refuse(dir, "is a directory; -o takes one file");
    std::vector<std::string> found;
    std::error_code ec;
    const auto walk = opts.follow_links ? fs::directory_options::follow_directory_symlink
                                        : fs::directory_options::none;
    // The results of a run with --output-dir inside the tree are not part of it.
    struct stat out_dir {};
    const bool has_out_dir = opts.output_dir && ::stat(opts.output_dir->c_str(), &out_dir) == 0;
    for (fs::recursive_directory_iterator it(dir, walk, ec), end; !ec && it != end;
         it.increment(ec)) {
      const fs::file_status link = it->symlink_status(ec);
      if (ec)
        break;
      if (fs::is_symlink(link) && !opts.follow_links)
        continue;
      std::error_code kind;
      if (has_out_dir && it->is_directory(kind) && is_file(it->path().string(), out_dir)) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file(ec) && !ec)
        found.push_back(it->path().string());
    }
    if (ec)
      refuse(dir, ec.message());
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) {
      struct stat st {};
      if (::stat(name.c_str(), &st) == 0)
        add_file(name, st, dir);
    }
  }

  void add(const std::string& input) {
    if (is_stdio(input)) {
      FileTask task{input, Destination::kStdout, ""};
      if (opts.output && !is_stdio(*opts.output)) {
        task.to = Destination::kFile;
        task.output = *opts.output;
        struct stat none {};
        if (!output_allowed(task.output, none))
          return;
      }
      plan.tasks.push_back(std::move(task));
      return;
    }
    struct stat st {};
    if (::stat(input.c_str(), &st) != 0)
      return refuse(input, platform::system_reason(errno));
    if (S_ISDIR(st.st_mode))
      return add_directory(input);
    add_file(input, st);
  }
};

}  // namespace

std::string suffix_output(const std::string& input, const std::string& suffix) {
  const std::size_t base = input.find_last_of('/') + 1;  // npos + 1 is 0
  const bool ends_in_suffix =
      input.size() - base > suffix.size() &&
      input.compare(input.size() - suffix.size(), suffix.size(), suffix) == 0;
  return ends_in_suffix ? input.substr(0, input.size() - suffix.size()) : input + suffix;
}

Plan plan_tasks(const Options& opts) {
  check_combination(opts);
  Planner planner{opts, {}, {}, {}};
  if (opts.inputs.empty())
    planner.add(kStdioName);
  for (const std::string& input : opts.inputs)
    planner.add(input);
  return std::move(planner.plan);
}

}  // namespace tarnwell::cli
