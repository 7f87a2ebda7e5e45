#pragma once

// The program benchmark's cases: each measures the program beside its anchor, the arms taking
// turns, and adds its rows to the summary table. PairedCases.cpp holds the cases of 20 WAVs with
// the program and the shell side by side, ManyFilesCases.cpp those of many short runs, a folder
// and failing runs, StreamCases.cpp those of an encoder that writes much to its console.

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "Arms.h"
#include "Figures.h"
#include "Measures.h"
#include "Program.h"

namespace bench {

struct Options {
    QStringList cases{
        QStringLiteral("batch"),    QStringLiteral("many"),     QStringLiteral("flood"),
        QStringLiteral("progress"), QStringLiteral("failures"), QStringLiteral("folder"),
        QStringLiteral("atonce"),   QStringLiteral("many4"),    QStringLiteral("progress4")};
    int rounds = 7;
    int atOnceRounds = 11;
    int files = 10000;
    int manyRounds = 2;
    int streamRounds = 3;
    int failures = 500;
    long floodBytes = 100L * 1000 * 1000;
    long updates = 600000;
    QString before;  // another build of the program to measure beside this one
};

// One arm of an interleaved case: the program with its settings, and beside it the same
// encoder commands from the shell, as many at once as the program runs (a loop for one,
// `xargs -P` for more).
struct PairedArm {
    std::string name;
    QString executable;
    ProgramSettings settings;
    bool usesStandIn = false;
    std::vector<ArmResult> results;
    std::vector<ArmResult> shells;
};

// The 20 three-second WAVs of the batch cases, and what runs them.
struct TwentyWavs {
    QString dir;
    QStringList files;
    std::unique_ptr<CloseWatcher> watcher;
    Encoder realLame;
    Encoder standIn;  // the stand-in running lame, stamping each run
};

class Cases {
public:
    Cases(const Options& options, e2e::XSession& x, const QString& root);

    // Runs the cases that the options name, then prints the summary table.
    void Run();

private:
    TwentyWavs MakeTwentyWavs(const QString& name);
    ArmResult TwentyShell(const TwentyWavs& w, bool usesStandIn, int parallel);
    // Each program arm runs right beside a shell anchor of its own (before it in one round,
    // after it in the next), so that the pair meets the same load; the arms take each place of a
    // round in turn. A warm-up round of the shell loop comes first and is not counted.
    void PairedRounds(std::vector<PairedArm>& arms, int rounds, const TwentyWavs& w);

    void CaseBatch();
    void CaseAtOnce();
    void CaseMany();
    void CaseManyAtOnce();
    void CaseFolder();
    void CaseFailures();
    void CaseStream(bool progress);
    void CaseProgressAtOnce();

    const Options& options_;
    Arms arms_;
    bool haveBefore_ = false;
    std::vector<Row> rows_;
};

}  // namespace bench
