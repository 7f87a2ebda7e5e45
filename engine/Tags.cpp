#include "Tags.h"

#include <apeitem.h>
#include <apetag.h>
#include <attachedpictureframe.h>
#include <chapterframe.h>
#include <commentsframe.h>
#include <fcntl.h>
#include <generalencapsulatedobjectframe.h>
#include <id3v1genres.h>
#include <id3v1tag.h>
#include <id3v2extendedheader.h>
#include <id3v2frame.h>
#include <id3v2framefactory.h>
#include <id3v2header.h>
#include <id3v2synchdata.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <popularimeterframe.h>
#include <privateframe.h>
#include <sys/stat.h>
#include <tableofcontentsframe.h>
#include <tbytevectorstream.h>
#include <textidentificationframe.h>
#include <tfilestream.h>
#include <tpropertymap.h>
#include <uniquefileidentifierframe.h>
#include <unistd.h>
#include <unsynchronizedlyricsframe.h>
#include <urllinkframe.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>

#include "BlockReader.h"
#include "Bytes.h"
#include "RiffChunks.h"
#include "TagMapping.h"
#include "Translation.h"

namespace quaddle {

namespace {

using TagLib::ByteVector;
using TagLib::String;
using TagLib::StringList;
namespace ID3v2 = TagLib::ID3v2;

// ID3v2 tags are at most 256 MiB (their size has 28 bits); a chunk that claims more is not one.
constexpr std::uint64_t kLargestTag = (std::uint64_t{1} << 28) + 20;

// ---- Bytes through the descriptors ----

// `count` bytes at `offset`, fewer where the file ends; false (and errno) when a read fails.
bool ReadAt(int fd, std::uint64_t offset, std::size_t count, std::string& bytes) {
    bytes.assign(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return true;
}

// 0, or the errno of the write that failed.
int WriteAt(int fd, std::uint64_t offset, const char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Takes the room of `count` more bytes after `length` before anything is written, so that a full
// disk shows here, while the file is still as it was. 0 or an errno.
int Reserve(int fd, std::uint64_t length, std::uint64_t count) {
    const int error = ::posix_fallocate(fd, static_cast<off_t>(length), static_cast<off_t>(count));
    if (error != 0 && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        return error;  // the file keeps a longer length; the check that follows will tell
    }
    return error;
}

std::string WriteFailure(int error) {
    if (error == ENOSPC || error == EDQUOT) {
        return Filled(QCoreApplication::translate("Tags", "the disk is full"));
    }
    return Filled(QCoreApplication::translate("Tags", "the output could not be written: %1"),
                  {std::strerror(error)});
}

bool DiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// ---- ID3v2 frames through TagLib ----

std::string Utf8(const String& text) {
    return text.to8Bit(true);
}

String Text(const std::string& utf8) {
    return {utf8, String::UTF8};
}

std::string Id(const ByteVector& id) {
    return {id.data(), id.size()};
}

// The frames of a list, as pointers of their own: a copy of a TagLib list shares the tag's,
// which deletes its frames when the last copy goes, even after the tag has let them go.
std::vector<ID3v2::Frame*> FramesOf(const ID3v2::FrameList& list) {
    return {list.begin(), list.end()};
}

// TagLib reads an ID3v2 tag only from a TagLib::File: this one is the tag's bytes in memory.
struct BytesHolder {
    explicit BytesHolder(const ByteVector& bytes) : stream(bytes) {}
    TagLib::ByteVectorStream stream;
};

class TagBytes : private BytesHolder, public TagLib::File {
public:
    explicit TagBytes(const ByteVector& bytes) : BytesHolder(bytes), TagLib::File(&stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// Frames that tell of the file they were in, not of its sound: they would be wrong in the new
// file. The seek tables and lookup tables point into the source's own stream; TSSE names the
// encoder and settings that made it; TSIZ is its size; AENC marks its audio as encrypted; RBUF
// sizes a stream's buffer; iTunSMPB gives its encoder's delay and padding.
bool DescribesItsOwnFile(const ID3v2::Frame& frame) {
    static const std::set<std::string> kIds = {"MLLT", "SEEK", "ASPI", "AENC",
                                               "TSSE", "TSIZ", "RBUF"};
    if (kIds.count(Id(frame.frameID())) != 0) {
        return true;
    }
    const auto* comment = dynamic_cast<const ID3v2::CommentsFrame*>(&frame);
    return comment != nullptr && comment->description() == "iTunSMPB";
}

// The field a frame fills, for precedence between tags: frames that may come more than once are
// told apart by what the standard tells them apart by (a description, an owner, a picture type).
std::string FieldKey(const ID3v2::Frame& frame) {
    const std::string id = Id(frame.frameID());
    if (const auto* f = dynamic_cast<const ID3v2::UserTextIdentificationFrame*>(&frame)) {
        return id + "/" + AsciiLowerCase(Utf8(f->description()));
    }
    if (const auto* f = dynamic_cast<const ID3v2::CommentsFrame*>(&frame)) {
        return id + "/" + Utf8(f->description());
    }
    if (const auto* f = dynamic_cast<const ID3v2::UnsynchronizedLyricsFrame*>(&frame)) {
        return id + "/" + Utf8(f->description());
    }
    if (const auto* f = dynamic_cast<const ID3v2::AttachedPictureFrame*>(&frame)) {
        return id + "/" + std::to_string(f->type()) + "/" + Utf8(f->description());
    }
    if (const auto* f = dynamic_cast<const ID3v2::UserUrlLinkFrame*>(&frame)) {
        return id + "/" + Utf8(f->description());
    }
    if (const auto* f = dynamic_cast<const ID3v2::GeneralEncapsulatedObjectFrame*>(&frame)) {
        return id + "/" + Utf8(f->description());
    }
    if (const auto* f = dynamic_cast<const ID3v2::UniqueFileIdentifierFrame*>(&frame)) {
        return id + "/" + Utf8(f->owner());
    }
    if (const auto* f = dynamic_cast<const ID3v2::PrivateFrame*>(&frame)) {
        return id + "/" + Utf8(f->owner()) + "/" + Id(f->data());
    }
    if (const auto* f = dynamic_cast<const ID3v2::PopularimeterFrame*>(&frame)) {
        return id + "/" + Utf8(f->email());
    }
    if (const auto* f = dynamic_cast<const ID3v2::ChapterFrame*>(&frame)) {
        return id + "/" + Id(f->elementID());
    }
    if (const auto* f = dynamic_cast<const ID3v2::TableOfContentsFrame*>(&frame)) {
        return id + "/" + Id(f->elementID());
    }
    return id;
}

// Moves into `into` every frame of `from` whose field `into` does not fill yet (so `into` takes
// precedence), except frames that describe their own file. Gives the frames moved.
std::vector<ID3v2::Frame*> AddMissing(ID3v2::Tag& into, ID3v2::Tag& from) {
    std::set<std::string> filled;
    for (const ID3v2::Frame* frame : into.frameList()) {
        filled.insert(FieldKey(*frame));
    }
    std::vector<ID3v2::Frame*> moved;
    const std::vector<ID3v2::Frame*> frames = FramesOf(from.frameList());
    for (ID3v2::Frame* frame : frames) {
        if (DescribesItsOwnFile(*frame) || filled.count(FieldKey(*frame)) != 0) {
            continue;
        }
        from.removeFrame(frame, false);
        into.addFrame(frame);
        moved.push_back(frame);
    }
    return moved;
}

// An ID3v2 tag read from its bytes, its frames held by a tag of their own (the tag that TagLib
// reads keeps the file it read them from).
struct ParsedId3v2 {
    std::unique_ptr<ID3v2::Tag> tag = std::make_unique<ID3v2::Tag>();
    unsigned version = 0;
    // TagLib stopped before the frames' end (a frame it rejects ends its reading, and the frames
    // after it are lost), or the tag runs past the end of what holds it.
    bool damaged = false;
};

// Whether TagLib's reading of `tag`, from the whole tag `bytes`, ended before its frames did.
bool FramesEndEarly(const ID3v2::Tag& tag, const ByteVector& bytes) {
    const ID3v2::Header& header = *tag.header();
    ByteVector body = bytes.mid(ID3v2::Header::size(), header.tagSize());
    if (body.size() < header.tagSize()) {
        return true;
    }
    if (header.unsynchronisation() && header.majorVersion() <= 3) {
        body = ID3v2::SynchData::decode(body);
    }
    std::uint64_t at = tag.extendedHeader() != nullptr ? tag.extendedHeader()->size() : 0;
    const std::uint64_t frameHeader = header.majorVersion() < 3 ? 6 : 10;
    for (const ID3v2::Frame* frame : tag.frameList()) {
        at += frameHeader + frame->size();
    }
    std::uint64_t end = body.size();
    if (header.footerPresent() && end >= 10) {
        end -= 10;
    }
    // TagLib reads frames while more than a tag header's length is left; zeros are padding.
    return end > 10 && at < end - 10 && body[static_cast<int>(at)] != '\0';
}

ParsedId3v2 ParseId3v2(const ByteVector& bytes) {
    ParsedId3v2 parsed;
    TagBytes file(bytes);
    ID3v2::Tag read(&file, 0);
    parsed.version = read.header()->majorVersion();
    parsed.damaged = FramesEndEarly(read, bytes);
    const std::vector<ID3v2::Frame*> frames = FramesOf(read.frameList());
    for (ID3v2::Frame* frame : frames) {
        read.removeFrame(frame, false);
        parsed.tag->addFrame(frame);
    }
    return parsed;
}

// The length of the ID3v2 tag that `head` (its first ten bytes) starts, or 0 when it is none.
std::uint64_t Id3v2Length(std::string_view head) {
    if (head.size() < 10 || head.substr(0, 3) != "ID3") {
        return 0;
    }
    std::uint64_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        const auto b = static_cast<unsigned char>(head[i]);
        if ((b & 0x80) != 0) {
            return 0;
        }
        size = size << 7 | b;
    }
    const bool footer = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

constexpr const char* kDamagedId3v2 =
    QT_TRANSLATE_NOOP("Tags", "some of the ID3v2 tags (one of the tag's frames is damaged)");

// "the tags (why)": what was not copied, and why.
std::string TagsNotCopied(const std::string& why) {
    return Filled(QCoreApplication::translate("Tags", "the tags (%1)"), {why});
}

// ---- Frames made from other tags ----

void AddFrame(ID3v2::Tag& tag, std::unique_ptr<ID3v2::Frame> frame) {
    tag.addFrame(frame.release());
}

std::unique_ptr<ID3v2::Frame> TextFrame(const char* id, const std::string& text) {
    auto frame = std::make_unique<ID3v2::TextIdentificationFrame>(ByteVector(id), String::Latin1);
    frame->setText(Text(text));
    return frame;
}

std::unique_ptr<ID3v2::Frame> UserTextFrame(const std::string& description,
                                            const std::string& text) {
    return std::make_unique<ID3v2::UserTextIdentificationFrame>(
        Text(description), StringList(Text(text)), String::Latin1);
}

std::unique_ptr<ID3v2::Frame> CommentFrame(const std::string& text) {
    auto frame = std::make_unique<ID3v2::CommentsFrame>(String::Latin1);
    frame->setLanguage("XXX");  // not known
    frame->setText(Text(text));
    return frame;
}

// Adds `frame` unless `tag` already fills its field.
void AddUnlessFilled(ID3v2::Tag& tag, std::unique_ptr<ID3v2::Frame> frame) {
    const std::string key = FieldKey(*frame);
    for (const ID3v2::Frame* held : tag.frameList()) {
        if (FieldKey(*held) == key) {
            return;
        }
    }
    AddFrame(tag, std::move(frame));
}

void AddInfoField(ID3v2::Tag& tag, const InfoField& field) {
    const InfoMapping mapping = MappingForInfo(field.id);
    if (mapping.frame == nullptr) {
        return;
    }
    const std::string frame = mapping.frame;
    if (frame == "TDRC") {
        // A date that is no timestamp would become nonsense in ID3v2.3's year frame; it keeps
        // its words in a TXXX frame named by its INFO id.
        const std::string stamp = Id3Timestamp(field.text);
        AddUnlessFilled(
            tag, stamp.empty() ? UserTextFrame(field.id, field.text) : TextFrame("TDRC", stamp));
    } else if (frame == "COMM") {
        AddUnlessFilled(tag, CommentFrame(field.text));
    } else if (frame == "TXXX") {
        AddUnlessFilled(
            tag, UserTextFrame(mapping.description != nullptr ? mapping.description : field.id,
                               field.text));
    } else {
        AddUnlessFilled(tag, TextFrame(mapping.frame, field.text));
    }
}

// A picture's type by its first bytes.
String PictureMimeType(const ByteVector& picture) {
    if (picture.startsWith("\x89PNG")) {
        return "image/png";
    }
    if (picture.startsWith(ByteVector("\xFF\xD8", 2))) {
        return "image/jpeg";
    }
    if (picture.startsWith("GIF8")) {
        return "image/gif";
    }
    return "application/octet-stream";
}

// The frames of a tag of another kind (APE, ID3v1), through TagLib's names for fields; an APE
// tag's cover pictures ("file name", NUL, picture) as well.
std::unique_ptr<ID3v2::Tag> TagFromOther(const TagLib::PropertyMap& properties,
                                         const TagLib::APE::Tag* ape) {
    auto tag = std::make_unique<ID3v2::Tag>();
    for (const auto& [key, values] : properties) {
        if (!values.isEmpty()) {
            AddUnlessFilled(
                *tag, std::unique_ptr<ID3v2::Frame>(ID3v2::Frame::createTextualFrame(key, values)));
        }
    }
    if (ape != nullptr) {
        const std::pair<const char*, ID3v2::AttachedPictureFrame::Type> covers[] = {
            {"COVER ART (FRONT)", ID3v2::AttachedPictureFrame::FrontCover},
            {"COVER ART (BACK)", ID3v2::AttachedPictureFrame::BackCover}};
        for (const auto& [name, type] : covers) {
            const auto item = ape->itemListMap().find(name);
            if (item == ape->itemListMap().end() ||
                item->second.type() != TagLib::APE::Item::Binary) {
                continue;
            }
            const ByteVector data = item->second.binaryData();
            const int nul = data.find('\0');
            if (nul < 0) {
                continue;
            }
            auto picture = std::make_unique<ID3v2::AttachedPictureFrame>();
            picture->setPicture(data.mid(static_cast<unsigned>(nul) + 1));
            picture->setMimeType(PictureMimeType(picture->picture()));
            picture->setType(type);
            AddUnlessFilled(*tag, std::move(picture));
        }
    }
    return tag;
}

// The text of a text frame's values, joined: INFO holds one string per field.
std::string JoinedText(const ID3v2::TextIdentificationFrame& frame) {
    const bool genre = frame.frameID() == "TCON";
    std::string text;
    for (const String& value : frame.fieldList()) {
        String shown = value;
        bool number = false;
        const int index = value.toInt(&number);
        if (genre && number) {
            shown = TagLib::ID3v1::genre(index);
        } else if (genre && value == "RX") {
            shown = "Remix";
        } else if (genre && value == "CR") {
            shown = "Cover";
        }
        if (!shown.isEmpty()) {
            text += (text.empty() ? "" : "; ") + Utf8(shown);
        }
    }
    return text;
}

std::string UserText(ID3v2::Tag& tag, const std::string& description) {
    const auto* frame = ID3v2::UserTextIdentificationFrame::find(&tag, Text(description));
    if (frame == nullptr) {
        return {};
    }
    StringList values = frame->fieldList();
    if (!values.isEmpty()) {
        values.erase(values.begin());  // the first field is the description
    }
    return Utf8(values.toString("; "));
}

// The INFO fields that `tag` fills, in the order of the mappings.
std::vector<InfoField> InfoFromTag(ID3v2::Tag& tag) {
    std::vector<InfoField> fields;
    for (const InfoMapping& mapping : InfoMappings()) {
        const std::string frame = mapping.frame;
        std::string text;
        if (frame == "COMM") {
            for (const ID3v2::Frame* f : tag.frameList("COMM")) {
                const auto* comment = dynamic_cast<const ID3v2::CommentsFrame*>(f);
                if (comment != nullptr && comment->description().isEmpty()) {
                    text = Utf8(comment->text());
                    break;
                }
            }
        } else if (frame == "TXXX") {
            text = UserText(tag, mapping.description);
        } else if (!tag.frameList(mapping.frame).isEmpty()) {
            if (const auto* f = dynamic_cast<const ID3v2::TextIdentificationFrame*>(
                    tag.frameList(mapping.frame).front())) {
                text = JoinedText(*f);
            }
        }
        if (text.empty()) {
            text = UserText(tag, mapping.info);  // kept by its INFO id on the way in
        }
        if (!text.empty()) {
            fields.push_back({mapping.info, text});
        }
    }
    for (const ID3v2::Frame* f : tag.frameList("TXXX")) {
        const auto* user = dynamic_cast<const ID3v2::UserTextIdentificationFrame*>(f);
        const std::string id = user != nullptr ? Utf8(user->description()) : std::string();
        if (IsBareInfoId(id)) {
            fields.push_back({id, UserText(tag, id)});
        }
    }
    return fields;
}

// ---- What ID3v2.3 cannot hold ----

// ID3v2.4's text frames that ID3v2.3 lacks, which TagLib would drop when it writes ID3v2.3, go to
// TXXX frames named as TagLib names their fields ("MOOD"), which its readers understand. Text is
// written as Latin-1 wherever it fits, UTF-16 elsewhere (TagLib chooses per frame): Latin-1 is
// what the oldest players read.
void PrepareForId3v23(ID3v2::Tag& tag, std::vector<std::string>& notCopied) {
    const std::pair<const char*, const char*> kOnlyInId3v24[] = {{"TMOO", "MOOD"},
                                                                 {"TSST", "DISCSUBTITLE"},
                                                                 {"TPRO", "PRODUCEDNOTICE"},
                                                                 {"TDRL", "RELEASEDATE"},
                                                                 {"TDTG", "TAGGINGDATE"}};
    for (const auto& [id, key] : kOnlyInId3v24) {
        const std::vector<ID3v2::Frame*> frames = FramesOf(tag.frameList(id));
        for (ID3v2::Frame* frame : frames) {
            const auto* text = dynamic_cast<const ID3v2::TextIdentificationFrame*>(frame);
            if (text != nullptr && ID3v2::UserTextIdentificationFrame::find(&tag, key) == nullptr) {
                tag.addFrame(
                    new ID3v2::UserTextIdentificationFrame(key, text->fieldList(), String::Latin1));
            }
            tag.removeFrame(frame);
        }
    }
    std::string lost;
    for (const char* id : {"RVA2", "EQU2"}) {
        if (!tag.frameList(id).isEmpty()) {
            lost = lost.empty()
                       ? std::string(id)
                       : Filled(QCoreApplication::translate("Tags", "%1 and %2"), {lost, id});
        }
    }
    if (!lost.empty()) {
        notCopied.push_back(
            Filled(QCoreApplication::translate(
                       "Tags", "the ID3v2.4 frames %1 (ID3v2.3 has no place for them)"),
                   {lost}));
    }
    for (ID3v2::Frame* frame : tag.frameList()) {
        if (auto* f = dynamic_cast<ID3v2::TextIdentificationFrame*>(frame)) {
            f->setTextEncoding(String::Latin1);
        } else if (auto* comment = dynamic_cast<ID3v2::CommentsFrame*>(frame)) {
            comment->setTextEncoding(String::Latin1);
        } else if (auto* lyrics = dynamic_cast<ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            lyrics->setTextEncoding(String::Latin1);
        } else if (auto* picture = dynamic_cast<ID3v2::AttachedPictureFrame*>(frame)) {
            picture->setTextEncoding(String::Latin1);
        } else if (auto* link = dynamic_cast<ID3v2::UserUrlLinkFrame*>(frame)) {
            link->setTextEncoding(String::Latin1);
        }
    }
}

// Whether a rendered tag holds a frame: TagLib leaves out frames that ask to be dropped when
// their tag changes, so a tag of only such frames is its header and padding.
bool RendersFrames(const ByteVector& rendered) {
    return rendered.size() > ID3v2::Header::size() &&
           rendered[static_cast<int>(ID3v2::Header::size())] != '\0';
}

// Removes the pictures among `frames` from `tag`; gives how many there were.
std::size_t RemovePictures(ID3v2::Tag& tag, const std::vector<ID3v2::Frame*>& frames) {
    std::size_t removed = 0;
    for (ID3v2::Frame* frame : frames) {
        if (frame->frameID() == "APIC") {
            tag.removeFrame(frame);
            ++removed;
        }
    }
    return removed;
}

std::string PicturesPhrase(std::size_t count) {
    return count == 1 ? Filled(QCoreApplication::translate("Tags", "the cover picture"))
                      : Filled(QCoreApplication::translate("Tags", "the %1 pictures"),
                               {std::to_string(count)});
}

// ---- The source's tags ----

// The tags of a source, gathered into one ID3v2 tag by precedence.
struct SourceTags {
    std::unique_ptr<ID3v2::Tag> tag = std::make_unique<ID3v2::Tag>();
    unsigned id3v2Version = 0;  // of the source's own ID3v2 tag, 0 without one
    std::vector<std::string> notCopied;
};

// A source or output that cannot be read, with the errno of the failure.
struct OpenError {
    int error;
};

// The whole of a chunk's data, or as much of it as the file holds.
std::string ChunkData(int fd, const RiffChunk& chunk, std::uint64_t length,
                      std::uint64_t most = kLargestTag) {
    const std::uint64_t held = std::min({chunk.size, length - chunk.dataOffset, most});
    std::string bytes;
    if (!ReadAt(fd, chunk.dataOffset, static_cast<std::size_t>(held), bytes)) {
        throw OpenError{errno};
    }
    return bytes;
}

// A WAV source: its ID3v2 chunk first, then its INFO list, then its bext chunk. The ID3v2 chunk
// wins where it and INFO disagree: it is what TagLib and the players built on it show for the
// WAV, its text has a declared encoding, and INFO is what a tool that knows only the old list
// fills in beside it.
SourceTags ReadWavTags(int fd) {
    SourceTags source;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw OpenError{errno};
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    TBlockReader reader(fd, length, 64 * 1024);
    const unsigned char* head = reader.At(0, 12);
    const bool rf64 = head != nullptr && std::memcmp(head, "RF64", 4) == 0;
    if (head == nullptr || (std::memcmp(head, "RIFF", 4) != 0 && !rf64) ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return source;  // raw samples, or no WAV at all: no tags
    }
    RiffWalkLimits limits;
    if (rf64) {
        // "ds64": RIFF size, data size, sample count, each of 64 bits.
        const unsigned char* ds64 = reader.At(12, 8 + 16);
        if (ds64 != nullptr && std::memcmp(ds64, "ds64", 4) == 0) {
            limits.rf64DataSize =
                std::uint64_t{LittleEndian32(ds64 + 20)} << 32 | LittleEndian32(ds64 + 16);
        }
    }
    RiffWalk walk = WalkRiffChunks(reader, 12, length, limits);
    if (walk.stop == RiffStop::ReadError) {
        throw OpenError{reader.Error()};
    }
    // A tag chunk cut short by the file's end is read as far as it goes.
    bool cut = false;
    if (walk.stop == RiffStop::Cut && walk.cut->id != "data") {
        walk.chunks.push_back(*walk.cut);
        cut = true;
    }

    std::optional<ParsedId3v2> id3;
    ID3v2::Tag fromInfo;
    bool infoDamaged = false;
    std::optional<BextFields> bext;
    for (const RiffChunk& chunk : walk.chunks) {
        const bool last = &chunk == &walk.chunks.back();
        if ((chunk.id == "id3 " || chunk.id == "ID3 ") && !id3) {
            const std::string bytes = ChunkData(fd, chunk, length);
            id3 = ParseId3v2(ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
            id3->damaged = id3->damaged || (cut && last);
        } else if (chunk.id == "LIST" && chunk.size >= 4) {
            const std::string bytes = ChunkData(fd, chunk, length);
            if (bytes.compare(0, 4, "INFO") == 0) {
                const InfoList list = ParseInfoList(bytes);
                infoDamaged = infoDamaged || list.damaged || (cut && last);
                for (const InfoField& field : list.fields) {
                    AddInfoField(fromInfo, field);
                }
            }
        } else if (chunk.id == "bext" && !bext) {
            bext = ParseBext(ChunkData(fd, chunk, length, 338));
        }
    }

    if (id3) {
        source.id3v2Version = id3->version;
        AddMissing(*source.tag, *id3->tag);
        if (id3->damaged) {
            source.notCopied.push_back(Filled(QCoreApplication::translate("Tags", kDamagedId3v2)));
        }
    }
    AddMissing(*source.tag, fromInfo);
    if (infoDamaged) {
        source.notCopied.push_back(Filled(QCoreApplication::translate(
            "Tags", "some of the INFO tags (the WAV's LIST chunk is damaged)")));
    }
    if (bext) {
        // The description is what BWF tools show as the comment, the originator who made the
        // recording, the origination date and time when.
        ID3v2::Tag fromBext;
        if (!bext->description.empty()) {
            AddFrame(fromBext, CommentFrame(bext->description));
        }
        if (!bext->originator.empty()) {
            AddFrame(fromBext, TextFrame("TPE1", bext->originator));
        }
        if (!bext->date.empty()) {
            AddFrame(fromBext, TextFrame("TDRC", bext->date));
        }
        AddMissing(*source.tag, fromBext);
    }
    return source;
}

// An MP3 source: its ID3v2 tag first, then its APE tag, then its ID3v1 tag. ID3v2 is what every
// player reads first, with text of a declared encoding and no limit of length; an APE tag on an
// MP3 is rarer and often older; ID3v1 holds at most 30 Latin-1 characters a field.
SourceTags ReadMp3Tags(int fd) {
    SourceTags source;
    std::string head;
    if (!ReadAt(fd, 0, 10, head)) {
        throw OpenError{errno};
    }
    if (const std::uint64_t length = Id3v2Length(head); length > 0) {
        std::string bytes;
        if (!ReadAt(fd, 0, static_cast<std::size_t>(std::min(length, kLargestTag)), bytes)) {
            throw OpenError{errno};
        }
        ParsedId3v2 id3 = ParseId3v2(ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())));
        source.id3v2Version = id3.version;
        AddMissing(*source.tag, *id3.tag);
        if (id3.damaged) {
            source.notCopied.push_back(Filled(QCoreApplication::translate("Tags", kDamagedId3v2)));
        }
    }

    // TagLib's FileStream takes a descriptor of its own (it closes it) and moves its offset,
    // which a duplicate shares: the offset is put back.
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    const int own = ::dup(fd);
    if (own < 0) {
        throw OpenError{errno};
    }
    {
        TagLib::FileStream stream(own, true);
        if (!stream.isOpen()) {
            const int error = errno;
            ::close(own);
            throw OpenError{error};
        }
        TagLib::MPEG::File file(&stream, ID3v2::FrameFactory::instance(), false);
        if (head.compare(0, 3, "ID3") != 0 && file.ID3v2Tag() != nullptr) {
            // A tag after some stray bytes, which TagLib looked for.
            source.id3v2Version = file.ID3v2Tag()->header()->majorVersion();
            AddMissing(*source.tag, *file.ID3v2Tag());
        }
        if (TagLib::APE::Tag* ape = file.APETag(); ape != nullptr && !ape->isEmpty()) {
            AddMissing(*source.tag, *TagFromOther(ape->properties(), ape));
        }
        if (TagLib::ID3v1::Tag* v1 = file.ID3v1Tag(); v1 != nullptr && !v1->isEmpty()) {
            AddMissing(*source.tag, *TagFromOther(v1->properties(), nullptr));
        }
    }
    if (offset >= 0) {
        ::lseek(fd, offset, SEEK_SET);
    }
    return source;
}

// ---- The output ----

constexpr std::size_t kMoveBlock = std::size_t{1} << 20;

// Moves the bytes at [from + grow, length + grow) down to [from, length), first block first, and
// cuts the file back to `length`: what a move up leaves, undone.
void MoveDown(int fd, std::uint64_t from, std::uint64_t length, std::uint64_t grow) {
    std::string bytes;
    for (std::uint64_t at = from; at < length; at += bytes.size()) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - at, kMoveBlock));
        if (!ReadAt(fd, at + grow, count, bytes) || bytes.size() != count ||
            WriteAt(fd, at, bytes.data(), count) != 0) {
            return;
        }
    }
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        return;  // the check that follows will tell
    }
}

// Puts `tag` at the front of the MP3 in place of `head`, its first bytes (lame's own tag, or
// none). A tag that fits in the old one's room is padded to it and written over it; a longer one
// takes its room at the end first, then the stream moves up, last block first, so that nothing
// is overwritten before it has been read. A write that fails even so puts back what it can.
// 0 or an errno.
int PutAtFront(int fd, std::uint64_t length, ByteVector tag, const std::string& head) {
    const std::uint64_t replaced = head.size();
    if (tag.size() <= replaced) {
        // The padding belongs to the tag: its size grows by it (28 bits, seven to a byte).
        const auto size = static_cast<std::uint32_t>(replaced - 10);
        tag.resize(static_cast<unsigned>(replaced), '\0');
        for (int i = 0; i < 4; ++i) {
            tag[6 + i] = static_cast<char>((size >> (7 * (3 - i))) & 0x7F);
        }
        const int error = WriteAt(fd, 0, tag.data(), tag.size());
        if (error != 0) {
            WriteAt(fd, 0, head.data(), head.size());
        }
        return error;
    }
    const std::uint64_t grow = tag.size() - replaced;
    if (const int error = Reserve(fd, length, grow)) {
        return error;
    }
    std::string bytes;
    for (std::uint64_t end = length; end > replaced;) {
        const std::uint64_t start = end - std::min<std::uint64_t>(end - replaced, kMoveBlock);
        const auto count = static_cast<std::size_t>(end - start);
        int error = 0;
        if (!ReadAt(fd, start, count, bytes)) {
            error = errno;
        } else if (bytes.size() != count) {
            error = EIO;  // shortened under us
        } else if ((error = WriteAt(fd, start + grow, bytes.data(), count)) != 0) {
            // The part written may have reached into the bytes just read.
            WriteAt(fd, start, bytes.data(), count);
        }
        if (error != 0) {
            MoveDown(fd, end, length, grow);
            return error;
        }
        end = start;
    }
    const int error = WriteAt(fd, 0, tag.data(), tag.size());
    if (error != 0) {
        MoveDown(fd, replaced, length, grow);
        WriteAt(fd, 0, head.data(), head.size());
    }
    return error;
}

// Encode: `source` becomes an ID3v2.3 tag at the front of the MP3; lame's own tag keeps its
// frames.
void WriteMp3(int fd, SourceTags& source, TagCopy& copy) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const std::string error = std::strerror(errno);  // before anything can change it
        copy.notCopied.push_back(TagsNotCopied(
            Filled(QCoreApplication::translate("Tags", "the output cannot be read: %1"), {error})));
        return;
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    std::string head;
    if (!ReadAt(fd, 0, 10, head)) {
        const std::string error = std::strerror(errno);  // before anything can change it
        copy.notCopied.push_back(TagsNotCopied(
            Filled(QCoreApplication::translate("Tags", "the output cannot be read: %1"), {error})));
        return;
    }
    const std::uint64_t replaced = Id3v2Length(head);
    ParsedId3v2 output;
    std::string ownTag;
    if (replaced > 0) {
        if (replaced > length || !ReadAt(fd, 0, static_cast<std::size_t>(replaced), ownTag)) {
            copy.notCopied.push_back(TagsNotCopied(Filled(
                QCoreApplication::translate("Tags", "the output's own ID3v2 tag cannot be read"))));
            return;
        }
        output = ParseId3v2(ByteVector(ownTag.data(), static_cast<unsigned>(ownTag.size())));
        if (output.damaged) {
            copy.notCopied.push_back(TagsNotCopied(Filled(
                QCoreApplication::translate("Tags", "the output's own ID3v2 tag is damaged"))));
            return;
        }
    }
    ID3v2::Tag& tag = *output.tag;
    const std::vector<ID3v2::Frame*> added = AddMissing(tag, *source.tag);
    if (added.empty()) {
        return;
    }
    PrepareForId3v23(tag, copy.notCopied);
    const ByteVector rendered = tag.render(ID3v2::v3);
    if (!RendersFrames(rendered)) {
        return;
    }
    int error = PutAtFront(fd, length, rendered, ownTag);
    std::size_t pictures = 0;
    if (DiskFull(error)) {
        pictures = RemovePictures(tag, added);
        if (pictures > 0) {
            error = PutAtFront(fd, length, tag.render(ID3v2::v3), ownTag);
        }
    }
    if (error != 0) {
        copy.notCopied.push_back(TagsNotCopied(WriteFailure(error)));
        return;
    }
    if (pictures > 0) {
        copy.notCopied.push_back(
            Filled(QCoreApplication::translate("Tags", "%1 (the disk is full)"),
                   {PicturesPhrase(pictures)}));
    }
    copy.written = true;
}

// lame's sizes for a decode past 2 GiB, which its header cannot hold (see AudioCheck.cpp).
bool HoldsLameSizesPast2GiB(std::uint32_t riffSize, const RiffWalk& walk) {
    constexpr std::uint64_t kTwoGiB = std::uint64_t{1} << 31;
    const RiffChunk* data = walk.stop == RiffStop::Cut ? &*walk.cut : nullptr;
    for (const RiffChunk& chunk : walk.chunks) {
        if (chunk.id == "data") {
            data = &chunk;
        }
    }
    return data != nullptr && data->id == "data" &&
           ((riffSize == kTwoGiB + 36 && data->size == kTwoGiB) ||
            (riffSize == kTwoGiB + 35 && data->size == kTwoGiB - 1));
}

// A chunk: name, size, data, pad byte.
void AppendChunk(std::string& bytes, const char* id, std::string_view data) {
    bytes += id;
    bytes += RiffSize(static_cast<std::uint32_t>(data.size()));
    bytes += data;
    if ((data.size() & 1) != 0) {
        bytes += '\0';
    }
}

// Appends `chunks` to the WAV whose chunks end at `end` (past `length` by a missing pad byte)
// and then sets its RIFF size. The room is taken first; a failure puts the file back as it was.
// 0 or an errno.
int AppendChunks(int fd, std::uint64_t length, std::uint64_t end, const std::string& chunks) {
    std::string bytes(end - length, '\0');
    bytes += chunks;
    const std::uint64_t riffSize = length + bytes.size() - 8;
    if (riffSize > 0xFFFFFFFF) {
        return EFBIG;
    }
    int error = Reserve(fd, length, bytes.size());
    if (error == 0) {
        error = WriteAt(fd, length, bytes.data(), bytes.size());
    }
    if (error == 0) {
        const std::string size = RiffSize(static_cast<std::uint32_t>(riffSize));
        error = WriteAt(fd, 4, size.data(), size.size());
    }
    if (error != 0 && ::ftruncate(fd, static_cast<off_t>(length)) == 0) {
        const std::string size = RiffSize(static_cast<std::uint32_t>(length - 8));
        WriteAt(fd, 4, size.data(), size.size());
    }
    return error;
}

// Decode: `source` becomes a LIST/INFO chunk and an ID3v2 chunk after the samples.
void WriteWav(int fd, SourceTags& source, TagCopy& copy) {
    const auto fail = [&copy](const std::string& why) {
        copy.notCopied.push_back(TagsNotCopied(why));
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const std::string error = std::strerror(errno);  // before anything can change it
        fail(Filled(QCoreApplication::translate("Tags", "the output cannot be read: %1"), {error}));
        return;
    }
    const auto length = static_cast<std::uint64_t>(info.st_size);
    TBlockReader reader(fd, length, 64 * 1024);
    const unsigned char* head = reader.At(0, 12);
    if (head == nullptr || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        fail(Filled(QCoreApplication::translate("Tags", "the output is not a WAV file")));
        return;
    }
    const std::uint32_t riffSize = LittleEndian32(head + 4);
    const RiffWalk walk = WalkRiffChunks(reader, 12, length);
    // Tags written after samples that the header does not measure truly would be taken for
    // samples, or cut off, by every reader.
    if (HoldsLameSizesPast2GiB(riffSize, walk)) {
        fail(Filled(QCoreApplication::translate(
            "Tags", "the WAV file is past 2 GiB, where its header cannot hold its sizes")));
        return;
    }
    if (std::uint64_t{riffSize} + 8 != length || walk.stop != RiffStop::End) {
        fail(Filled(QCoreApplication::translate(
            "Tags", "the WAV file's header disagrees with its length")));
        return;
    }
    std::uint64_t end = walk.chunks.empty() ? 12 : walk.chunks.back().End();
    for (const RiffChunk& chunk : walk.chunks) {
        if (chunk.id == "LIST" || chunk.id == "ID3 " || chunk.id == "id3 ") {
            fail(Filled(QCoreApplication::translate("Tags", "the output already holds tags")));
            return;
        }
    }

    ID3v2::Tag& tag = *source.tag;
    const std::string list = RenderInfoList(InfoFromTag(tag));
    // The chunk keeps the source tag's version where it was ID3v2.4, so that nothing is lost
    // on the way down; otherwise ID3v2.3, which more readers know.
    const bool v4 = source.id3v2Version == 4;
    if (!v4) {
        PrepareForId3v23(tag, copy.notCopied);
    }
    const auto chunks = [&] {
        std::string bytes;
        if (!list.empty()) {
            AppendChunk(bytes, "LIST", list);
        }
        const ByteVector id3 = tag.render(v4 ? ID3v2::v4 : ID3v2::v3);
        if (RendersFrames(id3)) {
            AppendChunk(bytes, "ID3 ", std::string_view(id3.data(), id3.size()));
        }
        return bytes;
    };
    const std::string all = chunks();
    if (all.empty()) {
        return;
    }
    int error = AppendChunks(fd, length, end, all);
    std::size_t pictures = 0;
    if (DiskFull(error)) {
        pictures = RemovePictures(tag, FramesOf(tag.frameList()));
        if (pictures > 0) {
            error = AppendChunks(fd, length, end, chunks());
        }
    }
    if (error == EFBIG) {
        fail(Filled(QCoreApplication::translate(
            "Tags", "the WAV file would pass 4 GiB, which its header cannot hold")));
        return;
    }
    if (error != 0) {
        fail(WriteFailure(error));
        return;
    }
    if (pictures > 0) {
        copy.notCopied.push_back(
            Filled(QCoreApplication::translate("Tags", "%1 (the disk is full)"),
                   {PicturesPhrase(pictures)}));
    }
    copy.written = true;
}

// The output is read (its chunks, lame's own tag, the stream that moves) and written at given
// offsets, which O_APPEND would ignore.
bool ReadableAndWritableAnywhere(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDWR && (flags & O_APPEND) == 0;
}

}  // namespace

TagCopy CopyTags(int sourceFd, int outputFd, BatchKind kind) {
    TagCopy copy;
    if (kind != BatchKind::Encode && kind != BatchKind::Decode) {
        return copy;
    }
    try {
        SourceTags source;
        try {
            source = kind == BatchKind::Encode ? ReadWavTags(sourceFd) : ReadMp3Tags(sourceFd);
        } catch (const OpenError& e) {
            copy.notCopied.push_back(TagsNotCopied(
                Filled(QCoreApplication::translate("Tags", "the source cannot be read: %1"),
                       {std::strerror(e.error)})));
            return copy;
        }
        copy.notCopied = std::move(source.notCopied);
        source.notCopied.clear();
        if (source.tag->isEmpty()) {
            return copy;
        }
        if (!ReadableAndWritableAnywhere(outputFd)) {
            copy.notCopied.push_back(TagsNotCopied(Filled(QCoreApplication::translate(
                "Tags", "the output is not open for reading and writing"))));
            return copy;
        }
        if (kind == BatchKind::Encode) {
            WriteMp3(outputFd, source, copy);
        } else {
            WriteWav(outputFd, source, copy);
        }
    } catch (const std::exception& e) {
        copy.notCopied.push_back(TagsNotCopied(e.what()));
    } catch (...) {
        copy.notCopied.push_back(
            TagsNotCopied(Filled(QCoreApplication::translate("Tags", "an unexpected error"))));
    }
    return copy;
}

}  // namespace quaddle
