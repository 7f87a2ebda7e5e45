// The song keeps its name: a real drop with real lame carries the title, the artist and the cover
// picture across, both ways, and the source goes to the trash only once its tagged result has
// been verified. Tags are made and read with TagLib, as players read them.

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ProgramFixture.h"

namespace e2e {
namespace {

const QString kDeleteQuestion = QStringLiteral("Warning - Source Files Will Be Deleted");

// A picture that players take for a JPEG: its start, then `size` bytes in all.
TagLib::ByteVector Picture(unsigned size) {
    TagLib::ByteVector bytes("\xFF\xD8\xFF\xE0", 4);
    while (bytes.size() < size) {
        bytes.append(static_cast<char>(bytes.size() * 7919 % 251));
    }
    return bytes;
}

void AddCover(TagLib::ID3v2::Tag& tag, unsigned size) {
    auto* cover = new TagLib::ID3v2::AttachedPictureFrame;
    cover->setMimeType("image/jpeg");
    cover->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    cover->setPicture(Picture(size));
    tag.addFrame(cover);  // the tag owns it
}

struct Found {
    std::string title;
    std::string artist;
    unsigned pictures = 0;
};

// The MP3's ID3v2 tag, as players read it.
Found Mp3Tags(const QString& path) {
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    Found found;
    if (file.isValid() && file.hasID3v2Tag()) {
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
        found = {tag->title().to8Bit(true), tag->artist().to8Bit(true),
                 tag->frameListMap()["APIC"].size()};
    }
    return found;
}

// The WAV's INFO list, as file managers read it, and the pictures of its ID3 chunk.
Found WavTags(const QString& path) {
    TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
    Found found;
    if (file.isValid() && file.hasInfoTag()) {
        found.title = file.InfoTag()->title().to8Bit(true);
        found.artist = file.InfoTag()->artist().to8Bit(true);
    }
    if (file.isValid() && file.hasID3v2Tag()) {
        found.pictures = file.ID3v2Tag()->frameListMap()["APIC"].size();
    }
    return found;
}

class CarriedTags : public ProgramTest {
protected:
    // A WAV with an INFO list (title, artist) and an ID3 chunk holding a cover of `coverSize`.
    QString taggedWav(const QString& name, unsigned coverSize) {
        const QString path = makeWav(name, 1);
        TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
        file.InfoTag()->setTitle(TagLib::String("Ode to Spring", TagLib::String::UTF8));
        file.InfoTag()->setArtist(TagLib::String("Ensemble Été", TagLib::String::UTF8));
        AddCover(*file.ID3v2Tag(), coverSize);
        EXPECT_TRUE(file.save());
        return path;
    }
    // An MP3 with an ID3v2 tag: title, artist and a cover.
    QString taggedMp3(const QString& name) {
        const QString path = makeMp3(name, 1);
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        tag->setTitle(TagLib::String("Σονάτα", TagLib::String::UTF8));
        tag->setArtist(TagLib::String("Quartet 四", TagLib::String::UTF8));
        AddCover(*tag, 20000);
        EXPECT_TRUE(
            file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3));
        return path;
    }
    // Drops `files` with sources trashed after their conversion and waits for the batch's end.
    void dropDeletingSources(const std::optional<Window>& window, const QStringList& files) {
        const auto ended = traceLines().count(Traced(quaddle::trace::kBatchEnded));
        ASSERT_TRUE(dropFiles(files, *window));
        ASSERT_TRUE(x_.waitForWindow(nameIs(kDeleteQuestion)));
        x_.keys({QStringLiteral("alt+n")});
        ASSERT_TRUE(waitUntil(
            [&] { return traceLines().count(Traced(quaddle::trace::kBatchEnded)) > ended; }, 120s))
            << traceLines().join(u'\n').toStdString();
    }
    QString trashed(const QString& name) const { return trashFiles() + u'/' + name; }
};

TEST_F(CarriedTags, BothWaysTheResultShowsTheSourcesTagsAndTheSourceGoesOnlyAfterIt) {
    const QString wav = taggedWav(QStringLiteral("spring.wav"), 30000);
    const QString mp3 = taggedMp3(QStringLiteral("sonata.mp3"));
    useLoggingEncoder(Gate::Open, {QStringLiteral("DeleteSource=1")});
    const auto window = startProgram();
    ASSERT_TRUE(window);

    dropDeletingSources(window, {wav});
    const Found encoded = Mp3Tags(workFile(QStringLiteral("spring.mp3")));
    EXPECT_EQ(encoded.title, "Ode to Spring");
    EXPECT_EQ(encoded.artist, "Ensemble Été");
    EXPECT_EQ(encoded.pictures, 1u);

    dropDeletingSources(window, {mp3});
    const Found decoded = WavTags(workFile(QStringLiteral("sonata.wav")));
    EXPECT_EQ(decoded.title, "Σονάτα");
    EXPECT_EQ(decoded.artist, "Quartet 四");
    EXPECT_EQ(decoded.pictures, 1u);

    // Each source went to the trash after its tagged result was verified: both are results.
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("spring.wav"))));
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("sonata.mp3"))));
    QStringList trace = traceLines();
    trace.removeIf([](const QString& line) {
        return !line.startsWith(Traced(quaddle::trace::kProblem)) &&
               !line.startsWith(Traced(quaddle::trace::kNote));
    });
    EXPECT_TRUE(trace.isEmpty()) << trace.join(u'\n').toStdString();
}

// The output folder is a small disk that holds the MP3 but not its cover as well.
TEST_F(CarriedTags, ACoverThatDoesNotFitOnTheDiskCostsTheCoverNeverTheAudio) {
    const QString disk = workFile(QStringLiteral("small"));
    if (!mountSmallDisk(disk, QStringLiteral("64k"))) {
        GTEST_SKIP() << "this machine refuses a tmpfs of our own (not root)";
    }
    const QString wav = taggedWav(QStringLiteral("spring.wav"), 200000);
    useLoggingEncoder(Gate::Open,
                      {QStringLiteral("DeleteSource=1"), QStringLiteral("OutputDir=") + disk});
    const auto window = startProgram();
    ASSERT_TRUE(window);

    dropDeletingSources(window, {wav});

    const QString mp3 = disk + QStringLiteral("/spring.mp3");
    const Found encoded = Mp3Tags(mp3);
    EXPECT_EQ(encoded.title, "Ode to Spring");
    EXPECT_EQ(encoded.pictures, 0u);
    EXPECT_NEAR(audioSeconds(mp3), 1.0, 0.1);
    // Converted, so the source went to the trash; the note says what was not carried.
    EXPECT_TRUE(QFileInfo::exists(trashed(QStringLiteral("spring.wav"))));
    const QString note = Traced(quaddle::trace::kNote) + wav +
                         QStringLiteral(": converted, but not every tag was copied: ");
    QStringList trace = traceLines();
    trace.removeIf([&](const QString& line) { return !line.startsWith(note); });
    ASSERT_EQ(trace.size(), 1) << traceLines().join(u'\n').toStdString();
    EXPECT_TRUE(trace[0].contains(QStringLiteral("the disk is full"))) << trace[0].toStdString();
}

}  // namespace
}  // namespace e2e
