#include "cli/plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "platform/errors.h"

namespace tarnwell::cli {
namespace {

namespace fs = std::filesystem;

bool is_stdio(const std::string& name) {
  return name == kStdioName;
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
  // Standard input has no file to replace or to put a name beside: done as a filter instead,
  // it would not be what was asked.
  if ((opts.in_place || opts.suffix) &&
      (opts.inputs.empty() || std::count(opts.inputs.begin(), opts.inputs.end(), kStdioName) > 0))
    throw UsageError(std::string("standard input has no file to ") +
                     (opts.in_place ? "change in place" : "name with -S") + "; use -o or -c");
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

// A file as the system knows it, whichever name or link leads to it.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FileId&) const = default;
};

FileId id_of(const struct stat& st) {
  return {st.st_dev, st.st_ino};
}

// The regular files the run reads keywords from: its keyword's, if it has one, and those of
// keywords to try.
std::vector<FileId> keyword_files(const Options& opts, platform::Sys& sys) {
  std::vector<FileId> files;
  const auto add = [&](bool known, const struct stat& st) {
    if (known && S_ISREG(st.st_mode))
      files.push_back(id_of(st));
  };
  struct stat st {};
  const KeywordSource& source = opts.keyword;
  add((source.from == KeywordFrom::kFile && sys.stat(source.name.c_str(), &st) == 0) ||
          (source.from == KeywordFrom::kDescriptor && sys.fstat(source.fd, &st) == 0),
      st);
  for (const std::string& name : opts.try_files)
    add(sys.stat(name.c_str(), &st) == 0, st);
  return files;
}

// The file open on a descriptor.
std::optional<FileId> descriptor_file(int fd, platform::Sys& sys) {
  struct stat st {};
  if (sys.fstat(fd, &st) != 0)
    return std::nullopt;
  return id_of(st);
}

// The folder of --output-dir, when it exists already.
std::optional<FileId> output_folder(const Options& opts, platform::Sys& sys) {
  struct stat st {};
  if (opts.output_dir && sys.stat(opts.output_dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return id_of(st);
  return std::nullopt;
}

// Two names of one file are two entries (hard links) when they lead to different places once
// every link is followed: replacing the file through one leaves the other with the old content.
bool separate_entries(const std::string& a, const std::string& b) {
  std::error_code a_failed;
  std::error_code b_failed;
  const fs::path a_path = fs::canonical(a, a_failed);
  const fs::path b_path = fs::canonical(b, b_failed);
  return !a_failed && !b_failed && a_path != b_path;
}

std::string named_as(const std::string& name, const std::string& other_name) {
  return name == other_name ? "" : " (as " + name + ")";
}

std::string joined(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + '/' + name;
}

// A file found under a directory: the name it was found by, and whether a symbolic link led to
// it (the entry itself or a folder above it).
struct Found {
  std::string name;
  struct stat st {};
  bool through_link = false;
};

// What one task reads and writes, where those files exist.
struct TaskFiles {
  std::optional<FileId> input;
  std::optional<FileId> output;
};

// The first task of a file.
struct Planned {
  std::string name;
  bool through_link = false;
};

using Owners = std::map<FileId, std::size_t>;  // a file and the first task that touches it

struct Planner {
  Planner(const Options& options, platform::Sys& system)
      : opts(options),
        sys(system),
        keywords(keyword_files(options, system)),
        out_folder(output_folder(options, system)),
        standard_output(descriptor_file(STDOUT_FILENO, system)) {}

  const Options& opts;
  platform::Sys& sys;
  const std::vector<FileId> keywords;           // never a job: the run would lose its keywords
  const std::optional<FileId> out_folder;       // its results are none of the run's inputs
  const std::optional<FileId> standard_output;  // a file named as the output may be it
  std::string walk_root;                        // the directory named whose files are being added
  std::map<std::string, std::string> outputs;   // each output written, by its path, and its input
  Plan plan;
  std::vector<TaskFiles> files;       // one for each of plan.tasks
  std::map<FileId, Planned> planned;  // each file that has a task
  std::vector<FileId> on_walk;        // the folders from the walk's start to the one read

  bool is_keyword_file(FileId id) const {
    return std::find(keywords.begin(), keywords.end(), id) != keywords.end();
  }

  void refuse(const std::string& name, const std::string& reason) {
    plan.refused.push_back({name, reason, ""});
  }

  void skip(const std::string& name, const std::string& reason) {
    plan.skipped.push_back({name, reason, ""});
  }

  void push(FileTask task, const TaskFiles& touched) {
    plan.tasks.push_back(std::move(task));
    files.push_back(touched);
  }

  // The task of one file that exists, or the reason it is refused or skipped.
  void add_file(const std::string& input, const struct stat& st, bool through_link) {
    const FileId id = id_of(st);
    if (is_keyword_file(id))
      return skip(input, "the keyword file of this run, skipped");
    if (done_through_a_link(input, id, through_link))
      return;
    FileTask task{input, destination_of(opts), ""};
    if (opts.output_dir) {
      task.output = mirrored_output(input);
      task.make_folders = true;
    } else if (opts.suffix) {
      task.output = suffix_output(input, *opts.suffix);
    } else if (opts.output) {
      task.output = *opts.output;
    }
    if ((opts.suffix || opts.in_place) && !S_ISREG(st.st_mode))
      return refuse(input, "not a regular file; only -o and -c read it");
    TaskFiles touched{id, std::nullopt};
    to_standard_output_if_named(task);
    if (task.to == Destination::kFile && !first_output(input, task.output))
      return;
    if (task.to == Destination::kFile && !output_allowed(task.output, id, touched.output)) {
      plan.refused.back().input = input;
      return;
    }
    if (task.to == Destination::kInPlace && !first_time(input, id))
      return;
    planned.try_emplace(id, Planned{input, through_link});
    push(std::move(task), touched);
  }

  // The output of `input` under --output-dir: its path below the directory named that it was
  // found in, or its name alone.
  std::string mirrored_output(const std::string& input) const {
    const fs::path below = walk_root.empty() ? fs::path(input).filename()
                                             : fs::path(input).lexically_relative(walk_root);
    const std::string output = (fs::path(*opts.output_dir) / below).string();
    return opts.suffix ? suffix_output(output, *opts.suffix) : output;
  }

  // Two tasks with one output (the same names below two directories named for --output-dir, or
  // one file named twice, as f and ./f, for -S) would overwrite each other's result. The output
  // need not exist yet, so it is known by its path, made absolute and with the links of the
  // folders that exist resolved.
  bool first_output(const std::string& input, const std::string& output) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(output, error), error);
    if (error)
      path = fs::absolute(output, error).lexically_normal();
    const auto [first, fresh] = outputs.try_emplace(path.string(), input);
    if (!fresh)
      refuse(input, "its output " + output + " is the output of " + first->second + " too");
    return fresh;
  }

  // Links followed with -L may lead to one file by several names: it is done once.
  bool done_through_a_link(const std::string& input, FileId id, bool through_link) {
    const auto first = planned.find(id);
    if (first == planned.end() || !(through_link || first->second.through_link))
      return false;
    skip(input, once_through_links(first->second.name));
    return true;
  }

  static std::string once_through_links(const std::string& first) {
    return "is the same file as " + first + " (through a symbolic link), skipped: done once";
  }

  // A file replaced twice in one run would come out as it went in.
  bool first_time(const std::string& input, FileId id) {
    const auto first = planned.find(id);
    if (first == planned.end())
      return true;
    std::string reason = "is the same file as " + first->second.name + ", skipped";
    if (separate_entries(input, first->second.name))
      reason += ": it keeps its old content";
    refuse(input, reason);
    return false;
  }

  // An output named by a path to the program's own standard output (/dev/stdout, /dev/fd/1, or
  // the file the shell opened on it) is written on the descriptor it was given, in its mode:
  // opened anew it would be cut, or replaced, and what a `>>` kept would be lost.
  void to_standard_output_if_named(FileTask& task) const {
    struct stat out {};
    if (task.to != Destination::kFile || !standard_output ||
        sys.stat(task.output.c_str(), &out) != 0 || id_of(out) != *standard_output)
      return;
    task.to = Destination::kStdout;
    task.output.clear();
  }

  // An output that exists is replaced only with -f, never when it is the input itself.
  bool output_allowed(const std::string& output, std::optional<FileId> input,
                      std::optional<FileId>& written) {
    struct stat out {};
    if (sys.stat(output.c_str(), &out) != 0)
      return true;
    if (input == id_of(out)) {
      refuse(output, "is the input itself; use --in-place");
      return false;
    }
    // The keyword's own file, replaced, would leave the run's results without their keyword.
    if (is_keyword_file(id_of(out))) {
      refuse(output, "is the keyword file of this run; left as it was");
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
    written = id_of(out);
    return true;
  }

  void add_directory(const std::string& dir, const struct stat& st) {
    if (!opts.recursive)
      return refuse(dir, "is a directory (use -r for the files in it)");
    if (opts.output)
      return refuse(dir, "is a directory; -o takes one file");
    std::vector<Found> found;
    on_walk.assign(1, id_of(st));
    walk_folder(dir, false, found);
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.name < b.name; });
    walk_root = dir;
    add_found(found);
    walk_root.clear();
  }

  // The entries of one folder in name order, and the folders among them in turn. A folder that
  // cannot be read is a failure of its own; the walk goes on with the rest.
  void walk_folder(const std::string& dir, bool through_link, std::vector<Found>& found) {
    std::vector<std::string> names;
    if (sys.list_directory(dir.c_str(), names) != 0)
      return refuse(dir, platform::system_reason(errno));
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      walk_entry(joined(dir, name), through_link, found);
  }

  void walk_entry(const std::string& path, bool through_link, std::vector<Found>& found) {
    Found entry{path, {}, through_link};
    if (sys.lstat(path.c_str(), &entry.st) != 0)
      return refuse(path, platform::system_reason(errno));
    const bool link = S_ISLNK(entry.st.st_mode);
    if (link && !opts.follow_links)
      return skip(path, "a symbolic link, skipped (-L follows them)");
    if (link && sys.stat(path.c_str(), &entry.st) != 0)
      return skip(path, "a symbolic link that leads nowhere (" + platform::system_reason(errno) +
                            "), skipped");
    entry.through_link = through_link || link;
    if (S_ISDIR(entry.st.st_mode))
      return enter_folder(entry, link, found);
    if (!S_ISREG(entry.st.st_mode))
      return skip(path, "not a regular file, skipped");
    found.push_back(std::move(entry));
  }

  // A folder that is one of those above it (a link back up, with -L) would be walked forever.
  void enter_folder(const Found& folder, bool link, std::vector<Found>& found) {
    const FileId id = id_of(folder.st);
    if (out_folder == id)
      return skip(folder.name, "the folder of --output-dir, skipped");
    if (std::find(on_walk.begin(), on_walk.end(), id) != on_walk.end())
      return skip(folder.name, std::string(link ? "a link to a folder" : "a folder") +
                                   " already on the walk, skipped");
    on_walk.push_back(id);
    walk_folder(folder.name, folder.through_link, found);
    on_walk.pop_back();
  }

  // The files a walk found, in name order; a name through a link gives way to one that is not
  // (unless that is the keyword's file, which no name makes a job).
  void add_found(const std::vector<Found>& found) {
    std::map<FileId, std::string> direct;
    for (const Found& file : found) {
      if (!file.through_link && !is_keyword_file(id_of(file.st)))
        direct.try_emplace(id_of(file.st), file.name);
    }
    for (const Found& file : found) {
      const auto other = file.through_link ? direct.find(id_of(file.st)) : direct.end();
      if (other != direct.end())
        skip(file.name, once_through_links(other->second));
      else
        add_file(file.name, file.st, file.through_link);
    }
  }

  void add_stdin() {
    FileTask task{kStdioName, Destination::kStdout, ""};
    TaskFiles touched;
    if (opts.output && !is_stdio(*opts.output)) {
      task.to = Destination::kFile;
      task.output = *opts.output;
      to_standard_output_if_named(task);
      if (task.to == Destination::kFile &&
          !output_allowed(task.output, std::nullopt, touched.output)) {
        plan.refused.back().input = kStdioName;
        return;
      }
    }
    push(std::move(task), touched);
  }

  void add(const std::string& input) {
    if (is_stdio(input))
      return add_stdin();
    struct stat st {};
    if (sys.stat(input.c_str(), &st) != 0)
      return refuse(input, platform::system_reason(errno));
    if (S_ISDIR(st.st_mode))
      return add_directory(input, st);
    add_file(input, st, false);
  }

  // A file that one task writes and another reads would end up holding what depends on which
  // runs first: every task that touches such a file is refused, and the file is left as it was.
  void refuse_crossed_tasks() {
    Owners reader;
    Owners writer;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i].input)
        reader.try_emplace(*files[i].input, i);
      if (files[i].output)
        writer.try_emplace(*files[i].output, i);
    }
    std::vector<bool> crossed(files.size(), false);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto read = files[i].output ? reader.find(*files[i].output) : reader.end();
      if (read != reader.end())
        crossed[i] = crossed[read->second] = true;
    }
    std::vector<FileTask> left;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (crossed[i])
        refuse_crossed(i, reader, writer);
      else
        left.push_back(plan.tasks[i]);
    }
    plan.tasks = std::move(left);
  }

  // Said of the file that is both: the task's input where another task writes it, else its
  // output, which another task reads.
  void refuse_crossed(std::size_t i, const Owners& reader, const Owners& writer) {
    const FileTask& task = plan.tasks[i];
    const auto write = files[i].input ? writer.find(*files[i].input) : writer.end();
    if (write != writer.end()) {
      const FileTask& other = plan.tasks[write->second];
      return refuse(task.input, "is both an input and the output of " + other.input +
                                    named_as(other.output, task.input) + "; left as it was");
    }
    const FileTask& other = plan.tasks[reader.at(*files[i].output)];
    refuse(task.output, "is both the output of " + task.input + " and an input" +
                            named_as(other.input, task.output) + "; left as it was");
  }
};

}  // namespace

void refuse_directory_for_one_output(const Options& opts) {
  if (!opts.recursive || !opts.output)
    return;
  for (const std::string& input : opts.inputs) {
    struct stat st {};
    if (input != kStdioName && ::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw UsageError(input +
                       ": is a directory, and -o takes one file; for the files in it use -S "
                       "SUFFIX or --in-place");
  }
}

std::string terminal_output_refusal(const Options& opts, const Plan& plan) {
  const bool to_terminal =
      std::any_of(plan.tasks.begin(), plan.tasks.end(),
                  [](const FileTask& t) { return t.to == Destination::kStdout; }) &&
      ::isatty(STDOUT_FILENO) == 1;
  if (!to_terminal || opts.force)
    return "";
  return "is a terminal, so the result is not written there; send it to a file with -o OUTPUT "
         "or a redirection, or add -f to -c or the filter to write it there anyway";
}

std::string suffix_output(const std::string& input, const std::string& suffix) {
  const std::size_t base = input.find_last_of('/') + 1;  // npos + 1 is 0
  const bool ends_in_suffix =
      input.size() - base > suffix.size() &&
      input.compare(input.size() - suffix.size(), suffix.size(), suffix) == 0;
  return ends_in_suffix ? input.substr(0, input.size() - suffix.size()) : input + suffix;
}

Plan plan_tasks(const Options& opts, platform::Sys& sys) {
  check_combination(opts);
  Planner planner(opts, sys);
  if (opts.inputs.empty())
    planner.add(kStdioName);
  for (const std::string& input : opts.inputs)
    planner.add(input);
  planner.refuse_crossed_tasks();
  return std::move(planner.plan);
}

}  // namespace tarnwell::cli
