#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "BatchTexts.h"
#include "Soak.h"
#include "SourceTags.h"
#include "TraceLines.h"

namespace soak {

namespace trace = quaddle::trace;
namespace batch_text = quaddle::batch_text;

namespace {

// How far a result's length may lie from its source's: a few MPEG frames.
constexpr double kLengthTolerance = 0.05;

// What the program notes of an output path whose earlier file it moved to the trash, and of a
// source that another file took the place of during its run.
const std::string kEarlierFileNote = ": an earlier file at this path was moved to the trash";
const std::string kReplacedSourceNote = ": converted, but another file took its place";

const std::string kTagsNotCopiedNote = ": converted, but not every tag was copied";

// What in the tags of `result` differs from `expected`; empty when nothing does. An MP3 made from
// a tagged WAV carries an ID3v2.3 tag; a WAV made from an MP3 its tags twice, as an ID3 chunk and
// as an INFO list.
std::string TagMismatch(const std::string& result, bool isMp3, const TagFields& expected) {
    const std::optional<std::vector<ResultTag>> tags = ResultTags(result, isMp3);
    if (!tags) {
        return "TagLib cannot read it";
    }
    std::string text;
    for (const ResultTag& tag : *tags) {
        if (isMp3 && !expected.empty() && tag.id3Version != 3) {
            text += (text.empty() ? "" : "; ") +
                    (tag.id3Version == 0 ? std::string("it has no ID3v2 tag")
                                         : "its ID3v2 tag is version 2." +
                                               std::to_string(tag.id3Version) + ", not 2.3");
        }
        const std::string differs = Differences(expected, tag.fields);
        if (!differs.empty()) {
            text += (text.empty() ? "" : "; ") + tag.name + " has " + differs;
        }
    }
    return text;
}

}  // namespace

void Soak::check(StepState& s) {
    for (const Run& run : ReadRuns(s.log).started) {
        ++figures_.runs[run.tag];
    }
    checkAccounting(s);
    checkHandOvers(s);
    checkOriginals(s);
    checkOthersFiles(s);
    checkTrash(s);
    checkOneCore(s);
    checkProcesses();
    if (instance_.running) {
        checkMemory();
    }
}

std::vector<std::string> Soak::stepTrace(const StepState& s) const {
    std::vector<std::string> lines = world_.trace();
    lines.erase(lines.begin(),
                lines.begin() + static_cast<std::ptrdiff_t>(std::min(s.traceFrom, lines.size())));
    return lines;
}

namespace {

// Gives each line of `group` its own path of `expected`, every path once; the paths in line
// order, or nothing when the group is not these paths.
std::optional<std::vector<std::string>> Assign(const Group& group,
                                               const std::vector<std::string>& expected) {
    if (group.lines.size() != expected.size()) {
        return std::nullopt;
    }
    std::vector<bool> used(expected.size(), false);
    std::vector<std::string> paths;
    for (const FileLine& line : group.lines) {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string& p = expected[i];
            const bool fits = line.how == FileLine::How::Converted
                                  ? line.rest == p
                                  : line.rest.size() > p.size() + 2 &&
                                        line.rest.compare(0, p.size(), p) == 0 &&
                                        line.rest.compare(p.size(), 2, ": ") == 0;
            if (!used[i] && fits && (!best || p.size() > expected[*best].size())) {
                best = i;
            }
        }
        if (!best) {
            return std::nullopt;
        }
        used[*best] = true;
        paths.push_back(expected[*best]);
    }
    return paths;
}

// Without a still moment to read a drop's folders in, a line only needs to name a dropped path
// (each used once, and every one that is no folder used), or an audio file below a dropped folder
// (each once: a folder is opened once, but a file may also have been dropped by itself).
std::optional<std::vector<std::string>> AssignLoosely(const Group& group, const DropRecord& drop) {
    std::vector<bool> used(drop.raw.size(), false);
    std::set<std::string> fromFolders;
    std::vector<std::string> paths;
    for (const FileLine& line : group.lines) {
        std::optional<std::size_t> dropped;
        for (std::size_t i = 0; i < drop.raw.size(); ++i) {
            const std::string& p = drop.raw[i];
            if (!used[i] && (line.rest == p || line.rest.rfind(p + ": ", 0) == 0) &&
                (!dropped || p.size() > drop.raw[*dropped].size())) {
                dropped = i;
            }
        }
        if (dropped) {
            used[*dropped] = true;
            paths.push_back(drop.raw[*dropped]);
            continue;
        }
        std::optional<std::string> path;
        for (const std::string& folder : drop.raw) {
            if (path || drop.folders.count(folder) == 0 || line.rest.rfind(folder + '/', 0) != 0) {
                continue;
            }
            if (line.how == FileLine::How::Converted) {
                path = line.rest;
            }
            for (std::size_t at = line.rest.find(": "); !path && at != std::string::npos;
                 at = line.rest.find(": ", at + 1)) {
                if (IsAudioName(line.rest.substr(0, at))) {
                    path = line.rest.substr(0, at);
                }
            }
        }
        if (!path || !fromFolders.insert(*path).second) {
            return std::nullopt;
        }
        paths.push_back(*path);
    }
    for (std::size_t i = 0; i < drop.raw.size(); ++i) {
        if (!used[i] && drop.folders.count(drop.raw[i]) == 0) {
            return std::nullopt;
        }
    }
    return paths;
}

}  // namespace

void Soak::checkAccounting(StepState& s) {
    const std::map<long, Group> groups = Groups(world_.trace());
    for (const auto& [number, group] : groups) {
        if (instance_.matched.count(number) != 0) {
            continue;
        }
        const std::string name = "the program's drop " + std::to_string(number);
        if (group.announced < 0) {
            throw Failure(name + " accounts for files without saying how many it has");
        }
        if (static_cast<long>(group.lines.size()) != group.announced) {
            throw Failure(name + " has " + std::to_string(group.announced) + " files, but " +
                          std::to_string(group.lines.size()) + " are accounted for");
        }
        DropRecord* match = nullptr;
        std::vector<std::string> paths;
        // A drop that fits exactly comes first: a hand-over of a folder fits loosely the lines of
        // a later drop of files inside it.
        for (const bool loosely : {false, true}) {
            for (DropRecord& drop : instance_.drops) {
                if (match != nullptr || drop.matched) {
                    continue;
                }
                std::optional<std::vector<std::string>> assigned;
                if (loosely) {
                    if (!drop.exact) {
                        assigned = AssignLoosely(group, drop);
                    }
                } else {
                    std::vector<std::string> opened;
                    for (const DropEntry& e : drop.entries) {
                        opened.push_back(e.path);
                    }
                    assigned = Assign(group, opened);
                    if (!assigned) {
                        assigned = Assign(group, drop.raw);
                    }
                }
                if (assigned) {
                    match = &drop;
                    paths = *assigned;
                }
            }
        }
        if (match == nullptr) {
            std::string lines;
            for (const FileLine& l : group.lines) {
                lines += "\n    " + Shown(l.rest);
            }
            throw Failure(name +
                          " is none of the soak's drops (a file accounted twice, or one "
                          "missing?); its lines:" +
                          lines);
        }
        match->matched = true;
        match->number = number;
        instance_.matched.insert(number);
        checkMasters(s, *match, group, paths);
        for (std::size_t i = 0; i < group.lines.size(); ++i) {
            const FileLine& line = group.lines[i];
            switch (line.how) {
                case FileLine::How::Converted:
                    ++figures_.accounted["converted"];
                    s.converted.insert(paths[i]);
                    if (!match->beforeCancel) {
                        s.convertedToTrash.insert(paths[i]);
                    }
                    checkConverted(s, *match, paths[i]);
                    break;
                case FileLine::How::Skipped:
                    ++figures_.accounted["skipped"];
                    break;
                case FileLine::How::NotConverted:
                    ++figures_.accounted["not converted"];
                    break;
            }
        }
    }
    for (const DropRecord& drop : instance_.drops) {
        if (!drop.matched) {
            std::string paths;
            for (const std::string& p : drop.raw) {
                paths += " " + Shown(p);
            }
            throw Failure("the " + drop.what + " of step " + std::to_string(drop.step) +
                          " is not accounted for:" + paths);
        }
    }
}

void Soak::checkConverted(StepState& s, const DropRecord& drop, const std::string& source) {
    const DropKind kind = KindOf(drop.entries, drop.raw);
    if (kind == DropKind::None) {
        throw Failure(Shown(source) + " is listed as converted in a drop that converts nothing");
    }
    const std::string output = OutputPath(source, kind, instance_.config.outputDir);
    bool ran = false;
    bool succeeded = false;
    std::string tags;
    for (const Run& run : ReadRuns(s.log).started) {
        if (run.input != source) {
            continue;
        }
        ran = true;
        tags += " " + run.tag + (run.status ? "=" + std::to_string(*run.status) : "=killed");
        succeeded =
            succeeded || (run.status == 0 && WritesAResult(run.tag) && run.output == output);
    }
    if (!ran) {
        throw Failure(Shown(source) + " is listed as converted, but no encoder ran for it");
    }
    if (!succeeded) {
        throw Failure(Shown(source) +
                      " is listed as converted, but its encoder run failed or "
                      "wrote elsewhere (tag=status:" +
                      tags + ")");
    }
    // Its result: at the output path, or in the trash when a later run took its place.
    // The source's length as made, or else as measured where it is now: in place, or in the
    // trash once converted.
    std::optional<double> length = planner_.lengthOf(source);
    std::vector<std::string> sourceNow{source};
    for (const auto& [trash, top] : world_.trashes()) {
        for (const TrashEntry& e : TrashEntries(trash, top)) {
            if (e.original == source) {
                sourceNow.push_back(e.stored);
            }
        }
    }
    for (std::size_t i = 0; !length && i < sourceNow.size(); ++i) {
        length = AudioSeconds(sourceNow[i], kind == DropKind::Decode, world_.scratch(),
                              world_.toolEnvironment());
    }
    if (!length) {
        throw Failure("the soak cannot tell how long " + Shown(source) + " is");
    }
    // A source that another file took the place of during the step: its result is of either.
    std::vector<double> lengths{*length};
    if (const auto replaced = s.sourceLengths.find(source); replaced != s.sourceLengths.end()) {
        lengths = replaced->second;
    }
    std::vector<std::string> candidates;
    if (IsRegularFile(output)) {
        candidates.push_back(output);
    }
    for (const auto& [trash, top] : world_.trashes()) {
        for (const TrashEntry& e : TrashEntries(trash, top)) {
            if (e.original == output) {
                candidates.push_back(e.stored);
            }
        }
    }
    // A result of it carries its tags as well, when they are known.
    const std::optional<TagFields> sourceTags = tagsAsConverted(s, source, kind);
    std::string found;
    std::string mismatch;
    for (const std::string& c : candidates) {
        ++figures_.outputsMeasured;
        const std::optional<double> seconds =
            AudioSeconds(c, kind == DropKind::Encode, world_.scratch(), world_.toolEnvironment());
        if (seconds && std::any_of(lengths.begin(), lengths.end(), [&](double l) {
                return std::abs(*seconds - l) <= kLengthTolerance;
            })) {
            if (!sourceTags) {
                return;
            }
            const std::string differs = TagMismatch(c, kind == DropKind::Encode, *sourceTags);
            if (differs.empty()) {
                ++(sourceTags->empty() ? figures_.untaggedCompared : figures_.tagsCompared);
                return;
            }
            // Another result of the same length (an earlier one in the trash) may be its own.
            mismatch += (mismatch.empty() ? " " : "; and ") + Shown(c) + ": " + differs;
            continue;
        }
        found += " " + Shown(c) +
                 (seconds ? " lasts " + std::to_string(*seconds) + " s;" : " is no audio;");
    }
    if (!mismatch.empty()) {
        throw Failure(
            Shown(source) + " (" + Describe(*sourceTags) +
            ") is listed as converted, but its result does not carry its tags:" + mismatch);
    }
    throw Failure(Shown(source) + " (" + std::to_string(*length) +
                  " s) is listed as converted, "
                  "but no result of it is at " +
                  Shown(output) +
                  " or in the trash:" + (found.empty() ? std::string(" nothing there") : found));
}

std::optional<TagFields> Soak::tagsAsConverted(const StepState& s, const std::string& source,
                                               DropKind kind) {
    // Known only while the source holds the bytes it had when the step began, in place or in the
    // trash: of a file that took its place during the step, either may have been converted.
    const auto before = s.before.find(source);
    if (before == s.before.end() || s.sourceLengths.count(source) != 0) {
        ++figures_.tagsNotCompared;
        return std::nullopt;
    }
    std::string at;
    if (Fingerprint(source) == before->second) {
        at = source;
    } else if (!Exists(source)) {
        for (const auto& [trash, top] : world_.trashes()) {
            for (const TrashEntry& e : TrashEntries(trash, top)) {
                if (e.original == source && Fingerprint(e.stored) == before->second) {
                    at = e.stored;
                }
            }
        }
    }
    // A result whose tags the program said it could not copy (a full disk) keeps its audio.
    if (at.empty() ||
        AnyStartsWith(stepTrace(s), std::string(trace::kNote) + source + kTagsNotCopiedNote)) {
        ++figures_.tagsNotCompared;
        return std::nullopt;
    }
    const std::optional<TagFields> tags = SourceTags(at, kind == DropKind::Decode);
    if (!tags) {
        ++figures_.tagsNotCompared;
    }
    return tags;
}

void Soak::checkOriginals(StepState& s) {
    std::vector<TrashEntry> trashed;
    for (const auto& [trash, top] : world_.trashes()) {
        for (TrashEntry& e : TrashEntries(trash, top)) {
            trashed.push_back(std::move(e));
        }
    }
    for (const auto& [path, fingerprint] : s.before) {
        ++figures_.originalsChecked;
        const auto moved = s.moves.find(path);
        const std::string now = moved == s.moves.end() ? path : moved->second;
        if (Fingerprint(now) == fingerprint) {
            continue;
        }
        bool inTrash = false;
        for (const TrashEntry& e : trashed) {
            // The entry is the file itself, or a folder that held it, where it was last.
            if (now == e.original) {
                inTrash = Fingerprint(e.stored) == fingerprint;
            } else if (now.rfind(e.original + '/', 0) == 0) {
                inTrash = Fingerprint(e.stored + now.substr(e.original.size())) == fingerprint;
            }
            if (inTrash) {
                break;
            }
        }
        if (!inTrash) {
            throw Failure(Shown(path) + " is lost: it was " + fingerprint +
                          ", its path now holds " + Fingerprint(now) +
                          ", and the trash holds no entry of it that restores it");
        }
    }
}

void Soak::checkTrash(StepState& s) {
    const std::vector<std::string> trace = stepTrace(s);
    const auto said = [&](const std::string& prefix) { return AnyStartsWith(trace, prefix); };
    const std::vector<Run> runs = ReadRuns(s.log).started;
    std::set<std::string> trashed;
    for (const auto& [trash, top] : world_.trashes()) {
        for (const TrashEntry& e : TrashEntries(trash, top)) {
            ++figures_.trashChecked;
            trashed.insert(e.original);
            const bool source = s.converted.count(e.original) != 0 && s.deleteAtStart;
            const bool earlier = said(std::string(trace::kNote) + e.original + kEarlierFileNote);
            if (!source && !earlier) {
                throw Failure(Shown(e.original) +
                              " went to the trash, but it is neither a source "
                              "converted with Delete Source on nor an earlier file at an output "
                              "path that the program named");
            }
            // The runs that Cancel waited for keep their sources, unless a later run converted
            // the same file again.
            const bool runAgain = std::any_of(
                runs.begin() + static_cast<std::ptrdiff_t>(std::min(s.runsAtCancel, runs.size())),
                runs.end(), [&](const Run& r) { return r.input == e.original; });
            if (s.cancelledSources.count(e.original) != 0 && !earlier && !runAgain) {
                throw Failure(Shown(e.original) +
                              " went to the trash, but its run was going when Cancel was chosen, "
                              "and Cancel keeps the sources of the runs it waits for");
            }
        }
    }
    // With Delete Source on all along, a converted source went to the trash, or the program said
    // why not. Cancel keeps the sources of the runs it waited for, and the end of the program
    // those of the runs it verifies.
    if (s.deleteAtStart && !s.answeredYes && !s.step->exits()) {
        for (const std::string& source : s.convertedToTrash) {
            if (trashed.count(source) == 0 &&
                !said(std::string(trace::kProblem) + source +
                      ": Converted, but the source could not be moved") &&
                !said(std::string(trace::kNote) + source + kReplacedSourceNote)) {
                throw Failure(Shown(source) +
                              " was converted with Delete Source on, but it is "
                              "not in the trash and the program did not say why");
            }
        }
    }
}

void Soak::checkMasters(StepState& s, const DropRecord& drop, const Group& group,
                        const std::vector<std::string>& paths) {
    // A decode never takes the place of a WAV that its own drop named: it may be the file the MP3
    // was made from. The program skips such an MP3; had it run, the WAV would have gone to the
    // trash as an earlier file, and the program would have said so.
    if (drop.wavs.empty() || KindOf(drop.entries, drop.raw) != DropKind::Decode) {
        return;
    }
    const std::vector<std::string> trace = stepTrace(s);
    for (std::size_t i = 0; i < group.lines.size(); ++i) {
        const std::string& mp3 = paths[i];
        const std::string wav = OutputPath(mp3, DropKind::Decode, instance_.config.outputDir);
        if (IsWavName(BaseName(mp3)) || drop.wavs.count(wav) == 0) {
            continue;
        }
        ++figures_.mastersChecked;
        if (group.lines[i].how != FileLine::How::Skipped &&
            AnyStartsWith(trace, std::string(trace::kNote) + wav + kEarlierFileNote + " before " +
                                     BaseName(mp3))) {
            throw Failure("the decode of " + Shown(mp3) + " moved " + Shown(wav) +
                          " away, a WAV that its own drop named");
        }
    }
}

void Soak::checkHandOvers(StepState& s) {
    const std::vector<std::string> trace = stepTrace(s);
    const std::map<long, Group> groups = Groups(trace);
    long asked = 0;
    for (const HandOverRecord& h : s.handOvers) {
        const DropRecord& drop = instance_.drops[h.drop];
        const auto group = groups.find(drop.number);
        if (!drop.matched || group == groups.end()) {
            continue;  // it did not run: the program ended first
        }
        asked += h.asked ? 1 : 0;
        const std::string name = "the hand-over of step " + std::to_string(drop.step) +
                                 " (the program's drop " + std::to_string(drop.number) + ")";
        const bool mayReplace = h.asked && h.replace == ReplaceAnswer::Replace;
        for (const std::string& line : BatchLines(trace, drop.number)) {
            if (!mayReplace && line.rfind(trace::kNote, 0) == 0 &&
                line.find(kEarlierFileNote) != std::string::npos) {
                throw Failure(name + " replaced a file without a Replace answer: " + Shown(line));
            }
        }
        for (const FileLine& line : group->second.lines) {
            const bool skippedThose =
                line.rest.find(batch_text::kReplaceSkipped) != std::string::npos;
            const bool notAsked = line.rest.find(batch_text::kReplaceNotAsked) != std::string::npos;
            const bool cancelled =
                line.how == FileLine::How::NotConverted &&
                line.rest.size() > std::strlen(batch_text::kReplaceCancelled) &&
                line.rest.compare(line.rest.size() - std::strlen(batch_text::kReplaceCancelled),
                                  std::string::npos, batch_text::kReplaceCancelled) == 0;
            // A dropped folder that gives nothing is skipped for its own reason, whatever the
            // answer.
            const bool folderSkipped =
                line.how == FileLine::How::Skipped &&
                std::any_of(drop.folders.begin(), drop.folders.end(), [&](const std::string& f) {
                    return line.rest.rfind(f + ": ", 0) == 0;
                });
            const bool wrong =
                (h.asked && h.replace == ReplaceAnswer::Cancel && !cancelled && !folderSkipped) ||
                (cancelled && !(h.asked && h.replace == ReplaceAnswer::Cancel)) ||
                (skippedThose && !(h.asked && h.replace == ReplaceAnswer::SkipThose)) ||
                (notAsked && h.asked);
            if (wrong) {
                throw Failure(name + " was " +
                              (h.asked ? std::string("answered ") + ReplaceName(h.replace)
                                       : std::string("not asked about replacing files")) +
                              ", but it says of a file: " + Shown(line.rest));
            }
        }
    }
    const long questions =
        CountOf(trace, std::string(trace::kQuestion) + batch_text::kReplaceCaption);
    if (questions != asked) {
        throw Failure("the program asked " + std::to_string(questions) +
                      " times about replacing existing files, and the soak answered " +
                      std::to_string(asked));
    }
}

void Soak::checkOthersFiles(StepState& s) {
    const std::vector<std::string> trace = stepTrace(s);
    const std::vector<Run> runs = ReadRuns(s.log).started;
    for (const auto& [path, fingerprint] : s.othersFiles) {
        if (Fingerprint(path) == fingerprint) {
            continue;
        }
        // In the trash only as an earlier file at an output path that the program named, or as
        // the source of a later run that converted it.
        const bool earlier =
            AnyStartsWith(trace, std::string(trace::kNote) + path + kEarlierFileNote);
        const bool convertedAgain = s.converted.count(path) != 0 &&
                                    std::count_if(runs.begin(), runs.end(), [&](const Run& r) {
                                        return r.input == path;
                                    }) > 1;
        bool inTrash = false;
        for (const auto& [trash, top] : world_.trashes()) {
            for (const TrashEntry& e : TrashEntries(trash, top)) {
                inTrash = inTrash || (e.original == path && Fingerprint(e.stored) == fingerprint);
            }
        }
        if (!inTrash || !(earlier || convertedAgain)) {
            throw Failure(Shown(path) + ", put there by another program during a run, was " +
                          fingerprint + "; its path now holds " + Fingerprint(path) +
                          (inTrash ? ", and the program moved it to the trash unasked"
                                   : ", and the trash holds no entry of it"));
        }
    }
}

void Soak::checkOneCore(StepState& s) {
    // On one core, one run per core is one run at a time: a batch never runs two at once, so
    // only a drop during a run adds one beside it.
    if (!instance_.config.oneCore || !instance_.config.runsAtOnce ||
        *instance_.config.runsAtOnce != 0) {
        return;
    }
    const int most = MostAtOnce(s.log);
    figures_.mostEncodersOnOneCore = std::max(figures_.mostEncodersOnOneCore, most);
    const long nested =
        std::count_if(s.step->during.begin(), s.step->during.end(),
                      [](const Action& a) { return a.kind == Action::Kind::Nested; });
    if (most > 1 + nested) {
        throw Failure("on one core with one run per core, " + std::to_string(most) +
                      " encoders ran at once (" + std::to_string(nested) +
                      " drops came during a run)");
    }
}

void Soak::checkProcesses() {
    const std::string root = world_.root();
    std::string left;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid || pid == ::getpid() || pid == world_.pid()) {
            continue;
        }
        const std::string proc = "/proc/" + entry.toStdString();
        std::string command = ReadBytes(proc + "/cmdline");
        if (command.find(root) == std::string::npos) {
            continue;
        }
        std::replace(command.begin(), command.end(), '\0', ' ');
        left += "\n    " + std::to_string(pid) + ": " + Shown(command);
    }
    if (!left.empty()) {
        throw Failure("processes are left over while the program is idle:" + left);
    }
}

void Soak::checkMemory() {
    const std::string status = ReadBytes("/proc/" + std::to_string(world_.pid()) + "/status");
    const std::size_t at = status.find("\nVmRSS:");
    const long rss =
        at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 7, nullptr, 10);
    figures_.peakRssKb = std::max(figures_.peakRssKb, rss);
    if (rss > options_.maxRssMb * 1024) {
        throw Failure("the program's resident memory is " + std::to_string(rss / 1024) +
                      " MiB, over the bound of " + std::to_string(options_.maxRssMb) + " MiB");
    }
}

}  // namespace soak
