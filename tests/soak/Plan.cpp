#include "Plan.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Files.h"

namespace soak {

const std::vector<AudioTemplate>& AudioTemplates() {
    // Lengths 0.2 s apart, so that a result is told from another file's by its length.
    static const std::vector<AudioTemplate> templates{
        {"w025.wav", 0.25, 44100, 2, false, false},
        {"w065.wav", 0.65, 22050, 1, false, false, TemplateTags::WavInfo},
        {"w105.wav", 1.05, 48000, 2, false, false},
        {"w145.wav", 1.45, 16000, 1, false, false, TemplateTags::WavId3},
        {"w185.wav", 1.85, 44100, 2, false, false},
        {"w245.wav", 2.45, 32000, 2, false, false, TemplateTags::WavBoth},
        {"m045.mp3", 0.45, 44100, 2, true, false},
        {"m085.mp3", 0.85, 22050, 1, true, true, TemplateTags::Mp3Id3v24},
        {"m125.mp3", 1.25, 48000, 2, true, false},
        {"m165.mp3", 1.65, 44100, 1, true, true, TemplateTags::Mp3Id3v23},
        {"m215.mp3", 2.15, 32000, 2, true, false, TemplateTags::Mp3Id3v1},
    };
    return templates;
}

const char* ReplaceName(ReplaceAnswer answer) {
    switch (answer) {
        case ReplaceAnswer::Replace:
            return "Replace";
        case ReplaceAnswer::SkipThose:
            return "Skip Those";
        case ReplaceAnswer::Cancel:
            return "Cancel";
    }
    return "?";
}

std::string PairedMp3(const AudioTemplate& wav) {
    const std::string name = wav.name;
    return name.substr(0, name.size() - 4) + ".mp3";
}

namespace {

const char* AnswerName(Answer a) {
    switch (a) {
        case Answer::Yes:
            return "Yes";
        case Answer::No:
            return "No";
        case Answer::Cancel:
            return "Cancel";
    }
    return "?";
}

const char* ExitName(ExitHow how) {
    switch (how) {
        case ExitHow::DoubleClick:
            return "double-click";
        case ExitHow::Menu:
            return "menu Exit";
        case ExitHow::Terminate:
            return "SIGTERM";
    }
    return "?";
}

const char* RaceName(RaceKind race) {
    switch (race) {
        case RaceKind::WriteInto:
            return "another process writes into the output";
        case RaceKind::MoveOnto:
            return "another process moves a file onto the output";
        case RaceKind::Remove:
            return "another process removes the output";
        case RaceKind::ReplaceSource:
            return "another process renames a file over the source";
    }
    return "?";
}

std::string Relative(const std::string& path, const std::string& root) {
    if (path.rfind(root + '/', 0) == 0) {
        return Shown(path.substr(root.size() + 1));
    }
    return Shown(path);
}

std::string DescribeDrop(const Drop& drop, const std::string& root, bool handOver = false) {
    std::string text = "[";
    for (std::size_t i = 0; i < drop.paths.size(); ++i) {
        text += (i > 0 ? ", " : "") + Relative(drop.paths[i], root);
    }
    text += "]";
    if (drop.answer) {
        text += std::string(" answer ") + AnswerName(*drop.answer);
    }
    if (handOver) {
        text += std::string(" (replace? ") + ReplaceName(drop.replace) + ")";
    }
    return text;
}

// What an item of a drop is; see Planner::addItems.
enum class Item {
    Fresh,
    OtherKind,
    Folder,
    EmptyFolder,
    SameNames,
    Link,
    Dangling,
    Text,
    Empty,
    Mp3NamedWav,
    Pipe,
    Cover,
    Occupied,
    FolderAtOutput,
    Earlier,
    Missing,
    Repeat,
    StepFolder,
    Held,
    Pairs,
};

}  // namespace

bool Step::exits() const {
    if (kind == Kind::Exit || kind == Kind::ExitAtQuestion) {
        return true;
    }
    return std::any_of(during.begin(), during.end(),
                       [](const Action& a) { return a.kind == Action::Kind::Exit; });
}

std::string Step::describe(const std::string& root) const {
    char number_text[32];
    std::snprintf(number_text, sizeof number_text, "step %d", number);
    std::string text = number_text;
    if (start) {
        text += " (start: DeleteSource=" + std::to_string(start->deleteSource ? 1 : 0);
        text += " OutputDir=" + (start->outputDir.empty() ? "-" : Relative(start->outputDir, root));
        text += " Switches=" + (start->switches.empty() ? "-" : "'" + start->switches + "'");
        text += " Minimize=" + std::to_string(start->minimize ? 1 : 0);
        if (start->runsAtOnce) {
            text += " RunsAtOnce=" + std::to_string(*start->runsAtOnce);
        }
        if (start->oneCore) {
            text += " on one core (taskset -c 0)";
        }
        text += ")";
    }
    if (freeBytes) {
        text += " [output disk: " + std::to_string(*freeBytes) + " bytes free]";
    }
    switch (kind) {
        case Kind::Drop:
            text += ": drop " + DescribeDrop(drop, root);
            break;
        case Kind::HandOver:
            text += ": hand-over " + DescribeDrop(drop, root, true);
            break;
        case Kind::Exit:
            text += std::string(": exit by ") + ExitName(exit);
            break;
        case Kind::ExitAtQuestion:
            text += ": drop " + DescribeDrop(drop, root) + ", SIGTERM while the question is open";
            break;
        case Kind::Held:
            text += ": drop " + DescribeDrop(drop, root) + " holding " + Relative(held, root) +
                    "; while held:";
            for (const Action& a : during) {
                switch (a.kind) {
                    case Action::Kind::Nested:
                        text += " nested drop " + DescribeDrop(a.drop, root) + ";";
                        break;
                    case Action::Kind::HandOver:
                        text += " hand-over " + DescribeDrop(a.drop, root, true) + ";";
                        break;
                    case Action::Kind::Race:
                        text +=
                            std::string(" ") + RaceName(a.race) +
                            (a.precious.empty() ? "" : " (" + Relative(a.precious, root) + ")") +
                            ";";
                        break;
                    case Action::Kind::Cancel:
                        text += " Cancel;";
                        break;
                    case Action::Kind::AboutBox:
                        text +=
                            " the About box holds the runs as they end, another process puts a "
                            "file at the output, the box closes;";
                        break;
                    case Action::Kind::Exit:
                        text += std::string(" exit by ") + ExitName(a.exit) + ";";
                        break;
                }
            }
            text += " release";
            break;
    }
    return text;
}

Planner::Planner(std::uint64_t seed, PlanSettings settings)
    : rng_(seed), settings_(std::move(settings)) {}

int Planner::pick(int n) {
    return static_cast<int>(rng_() % static_cast<std::uint64_t>(n));
}

bool Planner::chance(int percent) {
    return pick(100) < percent;
}

template <typename T>
const T& Planner::pickOf(const std::vector<std::pair<int, T>>& weighted) {
    int total = 0;
    for (const auto& [weight, value] : weighted) {
        total += weight;
    }
    int at = pick(total);
    for (const auto& [weight, value] : weighted) {
        if (at < weight) {
            return value;
        }
        at -= weight;
    }
    return weighted.back().second;
}

std::string Planner::stepFolder(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "/work/s%05d", number);
    return settings_.root + name;
}

std::optional<double> Planner::lengthOf(const std::string& path) const {
    const auto it = lengths_.find(path);
    return it == lengths_.end() ? std::nullopt : std::optional<double>(it->second);
}

Config Planner::makeConfig() {
    Config c;
    c.deleteSource = chance(40);
    const int where = pick(100);
    if (where < 25) {
        c.outputDir = settings_.root + "/out/a";
    } else if (where < 35) {
        // A folder that does not exist yet: the program makes it.
        c.outputDir = settings_.root + "/out/new" + std::to_string(number_);
    } else if (where < 50 && !settings_.smallDisk.empty()) {
        c.outputDir = settings_.smallDisk;
        c.smallDisk = true;
    }
    c.switches =
        pickOf<std::string>({{6, ""}, {2, "-b 96"}, {1, "-V 6 -q 7"}, {1, "--preset fast medium"}});
    c.minimize = chance(20);
    if (!settings_.runsAtOnce.empty()) {
        c.runsAtOnce = settings_.runsAtOnce[static_cast<std::size_t>(
            pick(static_cast<int>(settings_.runsAtOnce.size())))];
        // One run per core, with one core to run on.
        c.oneCore = *c.runsAtOnce == 0 && chance(50);
    }
    return c;
}

std::string Planner::outputPathFor(const std::string& source) const {
    std::string output = source.substr(0, source.size() - 3) + (IsWavName(source) ? "mp3" : "wav");
    if (!config_.outputDir.empty()) {
        output = config_.outputDir + '/' + BaseName(output);
    }
    return output;
}

std::optional<Answer> Planner::answerIfAsked() {
    if (!config_.deleteSource) {
        return std::nullopt;
    }
    const Answer a = pickOf<Answer>({{14, Answer::No}, {3, Answer::Yes}, {3, Answer::Cancel}});
    if (a == Answer::Yes) {
        config_.deleteSource = false;  // the answer turns the option off
    }
    return a;
}

ReplaceAnswer Planner::replaceAnswer() {
    return pickOf<ReplaceAnswer>(
        {{4, ReplaceAnswer::Replace}, {4, ReplaceAnswer::SkipThose}, {2, ReplaceAnswer::Cancel}});
}

std::string Planner::tagFor() {
    std::string tag = pickOf<std::string>({{40, "ok"},
                                           {8, "fail"},
                                           {6, "kill"},
                                           {6, "none"},
                                           {6, "junk"},
                                           {8, "copy"},
                                           {6, "move"},
                                           {6, "trunc"},
                                           {3, "hold-ok"}});
    if (noHold_ && tag == "hold-ok") {
        tag = "ok";
    }
    return tag;
}

std::string Planner::freshName(const std::string& stem, const std::string& tag, bool wav) {
    // Names as people give them, and bytes that are no UTF-8.
    const std::string decoration = pickOf<std::string>({{12, ""},
                                                        {2, " with spaces"},
                                                        {1, " \xC3\xA9t\xC3\xA9"},
                                                        {1, " \xFF\xFE"},
                                                        {1, ": colon"},
                                                        {1, " #50% off?"},
                                                        {1, " 'q' \"dq\" [x]"}});
    const std::string ext = wav ? (chance(85) ? ".wav" : ".WAV") : (chance(85) ? ".mp3" : ".Mp3");
    return stem + std::to_string(++names_) + decoration + "~" + tag + ext;
}

std::string Planner::makeAudio(Step& step, const std::string& path, bool wav,
                               std::optional<double> notOfLength) {
    std::vector<const AudioTemplate*> fitting;
    for (const AudioTemplate& t : AudioTemplates()) {
        if (t.mp3 != wav && t.seconds != notOfLength) {
            fitting.push_back(&t);
        }
    }
    const AudioTemplate& t =
        *fitting[static_cast<std::size_t>(pick(static_cast<int>(fitting.size())))];
    step.ops.push_back({Op::Kind::Template, path, t.name});
    lengths_[path] = t.seconds;
    stepAudio_.push_back(path);
    const std::string output = outputPathFor(path);
    ++stepOutputs_[output];
    lengths_[output] = t.seconds;
    return path;
}

void Planner::addFolder(Step& step, Drop& drop, const std::string& folder, bool wav) {
    step.ops.push_back({Op::Kind::Folder, folder, {}});
    // Names whose natural order differs from their byte order.
    std::vector<std::string> names{"t1", "t2", "t10", "T3", "track 02", "Track 1a", "a", "B"};
    const int files = 1 + pick(4);
    for (int i = 0; i < files; ++i) {
        const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(names.size())));
        const std::string name = names[at];
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
        const bool fileWav = chance(75) ? wav : !wav;
        const std::string tag = tagFor();
        makeAudio(step, folder + '/' + name + "~" + tag + (fileWav ? ".wav" : ".mp3"), fileWav);
    }
    if (chance(40)) {
        step.ops.push_back({Op::Kind::Template, folder + "/.hidden~ok.wav", "w025.wav"});
    }
    if (chance(30)) {
        step.ops.push_back({Op::Kind::Template, folder + "/.cache/in hidden~ok.wav", "w025.wav"});
    }
    if (chance(40)) {
        step.ops.push_back({Op::Kind::Text, folder + "/cover.jpg", "a picture\n"});
    }
    if (chance(50)) {
        const int sub = 1 + pick(2);
        for (int i = 0; i < sub; ++i) {
            const bool fileWav = chance(75) ? wav : !wav;
            makeAudio(step,
                      folder + "/cd2/t" + std::to_string(5 * (i + 1)) + "~" + tagFor() +
                          (fileWav ? ".wav" : ".mp3"),
                      fileWav);
        }
    }
    if (chance(20)) {
        step.ops.push_back({Op::Kind::Folder, folder + "/empty", {}});
    }
    if (chance(20)) {
        step.ops.push_back({Op::Kind::Link, folder + "/gone~ok.wav", "nowhere.wav"});
    }
    drop.paths.push_back(folder);
}

void Planner::addPairs(Step& step, Drop& drop, const std::string& folder) {
    step.ops.push_back({Op::Kind::Folder, folder, {}});
    // Rates at which an MP3's decode lasts as long as its WAV, within a few frames.
    std::vector<const AudioTemplate*> wavs;
    for (const AudioTemplate& t : AudioTemplates()) {
        if (!t.mp3 && t.rate >= 32000) {
            wavs.push_back(&t);
        }
    }
    std::vector<std::string> files;
    const int pairs = 1 + pick(3);
    for (int i = 1; i <= pairs; ++i) {
        const AudioTemplate& t =
            *wavs[static_cast<std::size_t>(pick(static_cast<int>(wavs.size())))];
        const std::string stem = folder + "/take " + std::to_string(i) + "~" + tagFor();
        // As a file manager lists them: the MP3 before the WAV it was made from.
        for (const bool wav : {false, true}) {
            const std::string path = stem + (wav ? ".wav" : ".mp3");
            step.ops.push_back({Op::Kind::Template, path, wav ? t.name : PairedMp3(t)});
            lengths_[path] = t.seconds;
            stepAudio_.push_back(path);
            files.push_back(path);
        }
    }
    if (chance(50)) {
        drop.paths.push_back(folder);
    } else {
        drop.paths.insert(drop.paths.end(), files.begin(), files.end());
    }
}

void Planner::addOccupied(Step& step, Drop& drop, bool wav) {
    const std::string n = std::to_string(names_ + 1);
    const std::string source =
        makeAudio(step, stepFolder(number_) + '/' + freshName("occ", tagFor(), wav), wav);
    step.ops.push_back({Op::Kind::Text, outputPathFor(source), "an older file " + n + "\n"});
    drop.paths.push_back(source);
}

void Planner::addItems(Step& step, Drop& drop, bool wav, int count, const std::string& held) {
    const std::string dir = stepFolder(number_);
    const std::string ext = wav ? ".wav" : ".mp3";
    for (int i = 0; i < count; ++i) {
        std::vector<std::pair<int, Item>> kinds{
            {30, Item::Fresh},      {6, Item::OtherKind},      {7, Item::Folder},
            {2, Item::EmptyFolder}, {5, Item::SameNames},      {4, Item::Link},
            {3, Item::Dangling},    {4, Item::Text},           {3, Item::Empty},
            {2, Item::Mp3NamedWav}, {3, Item::Pipe},           {2, Item::Cover},
            {5, Item::Occupied},    {2, Item::FolderAtOutput}, {8, Item::Earlier},
            {1, Item::Missing},     {2, Item::Repeat},         {2, Item::StepFolder},
            {5, Item::Pairs},
        };
        if (!held.empty()) {
            kinds.emplace_back(6, Item::Held);
        }
        Item item = pickOf(kinds);
        if ((item == Item::Earlier && history_.empty()) ||
            (item == Item::Repeat && drop.paths.empty()) || (item == Item::StepFolder && noHold_)) {
            item = Item::Fresh;
        }
        const std::string n = std::to_string(++names_);
        switch (item) {
            case Item::Fresh:
                drop.paths.push_back(
                    makeAudio(step, dir + '/' + freshName("f", tagFor(), wav), wav));
                break;
            case Item::OtherKind:
                drop.paths.push_back(
                    makeAudio(step, dir + '/' + freshName("o", tagFor(), !wav), !wav));
                break;
            case Item::Folder:
                addFolder(step, drop, dir + "/folder" + n, wav);
                break;
            case Item::EmptyFolder:
                step.ops.push_back({Op::Kind::Folder, dir + "/emptyfolder" + n, {}});
                drop.paths.push_back(dir + "/emptyfolder" + n);
                break;
            case Item::SameNames: {
                // Two sources of one name: with an output folder, their outputs share a name.
                const std::string name = "same" + n + "~" + tagFor() + ext;
                const std::string first = dir + "/pa" + n + '/' + name;
                const std::string second = dir + "/pb" + n + '/' + name;
                makeAudio(step, first, wav);
                // A template of another length, so that the two results are told apart.
                makeAudio(step, second, wav, lengths_[first]);
                drop.paths.push_back(first);
                drop.paths.push_back(second);
                break;
            }
            case Item::Link: {
                const std::string target = makeAudio(step, dir + "/target" + n + "~ok" + ext, wav);
                const std::string link = dir + '/' + freshName("link", tagFor(), wav);
                step.ops.push_back({Op::Kind::Link, link, BaseName(target)});
                lengths_[link] = lengths_[target];
                ++stepOutputs_[outputPathFor(link)];
                lengths_[outputPathFor(link)] = lengths_[target];
                drop.paths.push_back(link);
                break;
            }
            case Item::Dangling:
                step.ops.push_back(
                    {Op::Kind::Link, dir + "/dangling" + n + "~ok" + ext, "gone" + n});
                drop.paths.push_back(dir + "/dangling" + n + "~ok" + ext);
                break;
            case Item::Text:
                step.ops.push_back(
                    {Op::Kind::Text, dir + "/text" + n + "~ok" + ext, "not audio\n"});
                drop.paths.push_back(dir + "/text" + n + "~ok" + ext);
                break;
            case Item::Empty:
                step.ops.push_back({Op::Kind::Empty, dir + "/empty" + n + "~ok" + ext, {}});
                drop.paths.push_back(dir + "/empty" + n + "~ok" + ext);
                break;
            case Item::Mp3NamedWav:
                // Skipped in an encode; with an output folder a decode makes a WAV of it.
                step.ops.push_back(
                    {Op::Kind::Template, dir + "/mp3named" + n + "~ok.wav", "m045.mp3"});
                lengths_[dir + "/mp3named" + n + "~ok.wav"] = 0.45;
                drop.paths.push_back(dir + "/mp3named" + n + "~ok.wav");
                break;
            case Item::Pipe:
                step.ops.push_back({Op::Kind::Pipe, dir + "/pipe" + n + "~ok" + ext, {}});
                drop.paths.push_back(dir + "/pipe" + n + "~ok" + ext);
                break;
            case Item::Cover:
                step.ops.push_back({Op::Kind::Text, dir + "/cover" + n + ".jpg", "a picture\n"});
                drop.paths.push_back(dir + "/cover" + n + ".jpg");
                break;
            case Item::Occupied:
                // An older file already lies at the output path.
                addOccupied(step, drop, wav);
                break;
            case Item::FolderAtOutput: {
                const std::string source =
                    makeAudio(step, dir + '/' + freshName("fao", tagFor(), wav), wav);
                step.ops.push_back({Op::Kind::Folder, outputPathFor(source), {}});
                step.ops.push_back(
                    {Op::Kind::Text, outputPathFor(source) + "/inner.txt", "inside " + n + "\n"});
                drop.paths.push_back(source);
                break;
            }
            case Item::Earlier: {
                const std::vector<std::string>& earlier =
                    history_[static_cast<std::size_t>(pick(static_cast<int>(history_.size())))];
                const std::string chosen =
                    earlier.empty()
                        ? std::string()
                        : earlier[static_cast<std::size_t>(pick(static_cast<int>(earlier.size())))];
                if (chosen.empty() || (noHold_ && chosen.find("~hold-") != std::string::npos)) {
                    drop.paths.push_back(
                        makeAudio(step, dir + '/' + freshName("f", tagFor(), wav), wav));
                } else {
                    drop.paths.push_back(chosen);
                }
                break;
            }
            case Item::Missing:
                drop.paths.push_back(dir + "/missing" + n + "~ok" + ext);
                break;
            case Item::Repeat:
                drop.paths.push_back(drop.paths[static_cast<std::size_t>(
                    pick(static_cast<int>(drop.paths.size())))]);
                break;
            case Item::StepFolder:
                drop.paths.push_back(dir);
                break;
            case Item::Held:
                drop.paths.push_back(held);
                break;
            case Item::Pairs:
                addPairs(step, drop, dir + "/pairs" + n);
                break;
        }
    }
}

Step Planner::next() {
    Step step;
    step.number = ++number_;
    stepAudio_.clear();
    stepOutputs_.clear();
    // Lengths of files whose folders are gone.
    const std::string gone = stepFolder(number_ - 4) + '/';
    for (auto it = lengths_.begin(); it != lengths_.end();) {
        it = it->first.rfind(gone, 0) == 0 ? lengths_.erase(it) : std::next(it);
    }
    if (!running_) {
        step.start = makeConfig();
        config_ = *step.start;
        running_ = true;
    }
    if (config_.smallDisk) {
        step.freeBytes =
            pickOf<long>({{2, 4096}, {2, 24576}, {2, 65536}, {2, 200000}, {1, 2000000}});
    }
    const std::string dir = stepFolder(number_);
    step.kind = pickOf<Step::Kind>({{36, Step::Kind::Drop},
                                    {40, Step::Kind::Held},
                                    {8, Step::Kind::HandOver},
                                    {8, Step::Kind::Exit},
                                    {8, Step::Kind::ExitAtQuestion}});
    if (step.kind == Step::Kind::ExitAtQuestion && !config_.deleteSource) {
        step.kind = Step::Kind::Drop;
    }
    const bool wav = chance(60);
    switch (step.kind) {
        case Step::Kind::Drop:
            addItems(step, step.drop, wav, 1 + pick(5), {});
            step.drop.answer = answerIfAsked();
            break;
        case Step::Kind::HandOver:
            addItems(step, step.drop, wav, 1 + pick(5), {});
            // Often a file that would replace one, so that the question comes.
            if (chance(70)) {
                addOccupied(step, step.drop, wav);
            }
            step.drop.answer = answerIfAsked();
            step.drop.replace = replaceAnswer();
            break;
        case Step::Kind::ExitAtQuestion:
            addItems(step, step.drop, wav, 1 + pick(3), {});
            running_ = false;
            break;
        case Step::Kind::Exit:
            step.exit = pickOf<ExitHow>(
                {{1, ExitHow::DoubleClick}, {1, ExitHow::Menu}, {1, ExitHow::Terminate}});
            running_ = false;
            break;
        case Step::Kind::Held: {
            std::optional<Action> race;
            if (chance(30)) {
                race = Action{Action::Kind::Race, {}, {}, {}, {}};
                race->race = pickOf<RaceKind>({{4, RaceKind::WriteInto},
                                               {4, RaceKind::MoveOnto},
                                               {2, RaceKind::Remove},
                                               {3, RaceKind::ReplaceSource}});
            }
            // A file moved onto the output must not be written over by the encoder: the held
            // run then writes nothing.
            const std::string behaviour =
                race && race->race == RaceKind::MoveOnto
                    ? pickOf<std::string>({{1, "fail"}, {1, "kill"}, {1, "none"}})
                    : pickOf<std::string>({{4, "ok"},
                                           {1, "fail"},
                                           {1, "kill"},
                                           {1, "none"},
                                           {1, "junk"},
                                           {2, "copy"},
                                           {1, "move"}});
            // The first file decides the drop's kind: one of the held file's kind that runs. No
            // other file of this drop may hold, so that the held run is this one.
            noHold_ = true;
            step.drop.paths.push_back(
                makeAudio(step, dir + '/' + freshName("f", tagFor(), wav), wav));
            addItems(step, step.drop, wav, pick(4), {});
            noHold_ = false;
            step.held =
                makeAudio(step, dir + '/' + freshName("held", "hold-" + behaviour, wav), wav);
            const auto at =
                static_cast<std::ptrdiff_t>(pick(static_cast<int>(step.drop.paths.size()) + 1));
            step.drop.paths.insert(step.drop.paths.begin() + at, step.held);
            // Cancel would account the drop at once, with nothing held.
            if (config_.deleteSource) {
                step.drop.answer = chance(85) ? Answer::No : Answer::Yes;
                if (*step.drop.answer == Answer::Yes) {
                    config_.deleteSource = false;
                }
            }
            if (race) {
                if (race->race == RaceKind::MoveOnto) {
                    race->precious = dir + "/precious" + std::to_string(++names_) + ".dat";
                    step.ops.push_back({Op::Kind::Text, race->precious, "precious bytes\n"});
                } else if (race->race == RaceKind::ReplaceSource) {
                    // A new take of another length, under a name that no drop of a folder
                    // picks up; from its rename on, the held source's path holds it.
                    race->precious = dir + "/newtake" + std::to_string(++names_) + ".dat";
                    std::vector<const AudioTemplate*> other;
                    for (const AudioTemplate& t : AudioTemplates()) {
                        if (t.mp3 != wav && t.seconds != lengths_[step.held]) {
                            other.push_back(&t);
                        }
                    }
                    const AudioTemplate& t =
                        *other[static_cast<std::size_t>(pick(static_cast<int>(other.size())))];
                    step.ops.push_back({Op::Kind::Template, race->precious, t.name});
                    lengths_[race->precious] = t.seconds;
                    lengths_[step.held] = t.seconds;
                }
                step.during.push_back(*race);
            }
            const int actions = 1 + pick(3);
            for (int i = 0; i < actions; ++i) {
                Action a{pickOf<Action::Kind>({{45, Action::Kind::Nested},
                                               {30, Action::Kind::HandOver},
                                               {25, Action::Kind::Cancel}}),
                         {},
                         {},
                         {},
                         {}};
                if (a.kind == Action::Kind::Nested) {
                    addItems(step, a.drop, chance(70) ? wav : !wav, 1 + pick(4), step.held);
                    a.drop.answer = answerIfAsked();
                } else if (a.kind == Action::Kind::HandOver) {
                    const bool handOverWav = chance(70) ? wav : !wav;
                    addItems(step, a.drop, handOverWav, 1 + pick(3), {});
                    if (chance(50)) {
                        addOccupied(step, a.drop, handOverWav);
                    }
                    a.drop.replace = replaceAnswer();
                }
                step.during.push_back(a);
                if (a.kind == Action::Kind::Cancel && chance(50)) {
                    // A drop right after Cancel, while the cancelled runs still go.
                    Action n{Action::Kind::Nested, {}, {}, {}, {}};
                    addItems(step, n.drop, chance(70) ? wav : !wav, 1 + pick(3), {});
                    n.drop.answer = answerIfAsked();
                    step.during.push_back(n);
                }
            }
            if (!race && chance(20)) {
                step.during.push_back(Action{Action::Kind::AboutBox, {}, {}, {}, {}});
            } else if (chance(25)) {
                Action a{Action::Kind::Exit, {}, {}, {}, {}};
                a.exit = pickOf<ExitHow>(
                    {{1, ExitHow::DoubleClick}, {1, ExitHow::Menu}, {1, ExitHow::Terminate}});
                step.during.push_back(a);
                running_ = false;
            }
            if (running_) {
                // Hand-overs run, and ask, once the held batch has ended.
                for (Action& a : step.during) {
                    if (a.kind == Action::Kind::HandOver) {
                        a.drop.answer = answerIfAsked();
                    }
                }
            }
            break;
        }
    }
    std::vector<std::string> remembered = stepAudio_;
    for (const auto& [output, sources] : stepOutputs_) {
        if (sources == 1) {
            remembered.push_back(output);
        } else {
            lengths_.erase(output);  // two sources share it: which result lies there is open
        }
    }
    history_.push_back(std::move(remembered));
    if (history_.size() > 3) {
        history_.pop_front();
    }
    return step;
}

}  // namespace soak
