#pragma once

// The soak's steps, made from its seed. Each step is planned before it runs, from the seed and from
// what the plans before it did (which files they made, which options each start of the program
// had, which answers were given), never from what the program did: the same seed gives the same
// steps, so a seed and a step count replay a run.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace soak {

// The tags an audio template is given once it is made (see SourceTags.h).
enum class TemplateTags {
    None,
    WavInfo,    // a LIST/INFO chunk
    WavId3,     // an "ID3 " chunk, ID3v2.4
    WavBoth,    // both, saying the same
    Mp3Id3v24,  // an ID3v2.4 tag in front
    Mp3Id3v23,  // an ID3v2.3 tag in front
    Mp3Id3v1,   // an ID3v1 tag at the end only
};

// The audio files made once per soak with sox and lame, and copied for each use.
struct AudioTemplate {
    const char* name;  // in the templates folder
    double seconds;
    int rate;
    int channels;
    bool mp3;
    bool id3;  // an MP3 that starts with an ID3v2 tag rather than a frame
    TemplateTags tags = TemplateTags::None;
};
const std::vector<AudioTemplate>& AudioTemplates();
// The name of the MP3 made from a WAV template, for converted pairs.
std::string PairedMp3(const AudioTemplate& wav);

enum class Answer { Yes, No, Cancel };
// The answer to the question a hand-over asks before it replaces existing files.
enum class ReplaceAnswer { Replace, SkipThose, Cancel };
const char* ReplaceName(ReplaceAnswer answer);  // as its button says
enum class ExitHow { DoubleClick, Menu, Terminate };
// What another program does while a run is held: to its output (writes into it, moves a file
// onto it, removes it), or to its source (renames a new file over it).
enum class RaceKind { WriteInto, MoveOnto, Remove, ReplaceSource };

// The options of one start of the program, written to the settings file beside it.
struct Config {
    bool deleteSource = false;
    std::string outputDir;   // empty: beside each source
    bool smallDisk = false;  // the output folder is the small file system
    std::string switches;    // empty: the program's default
    bool minimize = false;
    std::optional<int> runsAtOnce;  // written only when the soak is asked to
    bool oneCore = false;           // started through `taskset -c 0`
};

// Something a step makes before it starts.
struct Op {
    enum class Kind { Template, Text, Empty, Pipe, Link, Folder } kind;
    std::string path;
    std::string arg;  // Template: its name; Text: the content; Link: the target
};

struct Drop {
    std::vector<std::string> paths;  // absolute, in drop order
    std::optional<Answer> answer;    // to the delete-sources question, when one is expected
    // A hand-over's answer to the question about replacing existing files, should it come.
    ReplaceAnswer replace = ReplaceAnswer::Replace;
};

// What happens while a run is held. AboutBox opens the About box, lets the held runs end while it
// holds the batch, puts another program's file at the held run's output path, and closes it.
struct Action {
    enum class Kind { Nested, HandOver, Race, Cancel, AboutBox, Exit } kind;
    Drop drop;        // Nested, HandOver
    RaceKind race{};  // Race
    // Race MoveOnto: the file moved onto the held run's output; ReplaceSource: the file renamed
    // over its source.
    std::string precious;
    ExitHow exit{};  // Exit
};

struct Step {
    int number = 0;
    std::optional<Config> start;  // the program is started first, with these options
    enum class Kind { Drop, Held, HandOver, Exit, ExitAtQuestion } kind = Kind::Drop;
    std::vector<Op> ops;
    Drop drop;                      // Drop, Held, HandOver, ExitAtQuestion
    std::string held;               // Held: the file whose run is held until the step's end
    std::vector<Action> during;     // Held
    ExitHow exit{};                 // Exit
    std::optional<long> freeBytes;  // the small file system is filled to leave this much

    bool exits() const;                                   // whether the program ends in this step
    std::string describe(const std::string& root) const;  // one line, paths below `root`
};

struct PlanSettings {
    std::string root;       // the soak's folder: work/, out/ and the small file system are in it
    std::string smallDisk;  // mount point of the small file system, empty when none
    std::vector<int> runsAtOnce;  // values to choose from at each start; empty: never written
};

class Planner {
public:
    Planner(std::uint64_t seed, PlanSettings settings);

    Step next();

    // What the plans say so far.
    const Config& config() const { return config_; }
    // The length of the audio at `path` as made (a template's), or empty when not known.
    std::optional<double> lengthOf(const std::string& path) const;
    std::string stepFolder(int number) const;

private:
    int pick(int n);
    bool chance(int percent);
    template <typename T>
    const T& pickOf(const std::vector<std::pair<int, T>>& weighted);

    Config makeConfig();
    std::string outputPathFor(const std::string& source) const;
    std::optional<Answer> answerIfAsked();
    ReplaceAnswer replaceAnswer();
    std::string freshName(const std::string& stem, const std::string& tag, bool wav);
    std::string tagFor();
    // Plans a copy of an audio template of the kind at `path`; returns the path.
    std::string makeAudio(Step& step, const std::string& path, bool wav,
                          std::optional<double> notOfLength = std::nullopt);
    // Plans `count` items of a drop whose first file is of the kind `wav`.
    void addItems(Step& step, Drop& drop, bool wav, int count, const std::string& held);
    void addFolder(Step& step, Drop& drop, const std::string& folder, bool wav);
    // A folder of converted pairs (take N.wav and the take N.mp3 made from it), dropped whole or
    // as all its files in the order a file manager lists them.
    void addPairs(Step& step, Drop& drop, const std::string& folder);
    // A fresh source whose output path already holds an older file.
    void addOccupied(Step& step, Drop& drop, bool wav);

    std::mt19937_64 rng_;
    PlanSettings settings_;
    int number_ = 0;
    int names_ = 0;
    bool running_ = false;
    bool noHold_ = false;  // while the drop that holds a run is planned
    Config config_;
    std::map<std::string, double> lengths_;
    // The audio paths of the last steps (sources and their outputs), for drops of earlier files.
    std::deque<std::vector<std::string>> history_;
    std::vector<std::string> stepAudio_;
    std::map<std::string, int> stepOutputs_;
};

}  // namespace soak
