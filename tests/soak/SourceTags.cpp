#include "SourceTags.h"

#include <id3v1tag.h>
#include <id3v2header.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mpegfile.h>
#include <tag.h>
#include <textidentificationframe.h>
#include <wavfile.h>

namespace soak {

namespace {

using TagLib::String;

std::string Utf8(const String& text) {
    return text.to8Bit(true);
}

TagFields FieldsOf(const TagLib::Tag* tag) {
    TagFields f;
    if (tag != nullptr) {
        f.title = Utf8(tag->title());
        f.artist = Utf8(tag->artist());
        f.album = Utf8(tag->album());
        f.comment = Utf8(tag->comment());
        f.genre = Utf8(tag->genre());
        f.year = tag->year();
        f.track = tag->track();
    }
    return f;
}

// Each field from `first`, or from `second` where `first` leaves it empty.
TagFields Merged(const TagFields& first, const TagFields& second) {
    TagFields f = first;
    for (auto [mine, other] :
         {std::pair{&f.title, &second.title}, std::pair{&f.artist, &second.artist},
          std::pair{&f.album, &second.album}, std::pair{&f.comment, &second.comment},
          std::pair{&f.genre, &second.genre}}) {
        if (mine->empty()) {
            *mine = *other;
        }
    }
    f.year = f.year != 0 ? f.year : second.year;
    f.track = f.track != 0 ? f.track : second.track;
    return f;
}

// What each kind of template is given: plain ASCII, Latin-1 beyond ASCII, and text that only
// UTF-16 or UTF-8 holds, a track of a set ("3/12") and a genre among ID3v1's own.
struct TagText {
    const char* title;
    const char* artist;
    const char* album;
    const char* comment;
    const char* genre;
    unsigned year;
    const char* track;
};

TagText TextFor(TemplateTags tags) {
    switch (tags) {
        case TemplateTags::WavInfo:
            return {"Morning Take",
                    "The Soak Ensemble",
                    "\xC3\x89tudes de bruit",
                    "first pass",
                    "Field Recording",
                    2021,
                    "2"};
        case TemplateTags::WavId3:
            return {
                "\xD0\x9D\xD0\xBE\xD1\x87\xD0\xBD\xD0\xB0\xD1\x8F \xD0\xB7\xD0\xB0\xD0\xBF"
                "\xD0\xB8\xD1\x81\xD1\x8C",
                "\xE5\xB0\x8F\xE5\xB7\x9D Trio",
                "Nachtst\xC3\xBC"
                "cke",
                "\xC3\xBC"
                "ber alles \xE2\x80\x94 two",
                "Ambient Noise",
                1999,
                "7/9"};
        case TemplateTags::WavBoth:
            return {"Long Take",
                    "\xCE\xA8 Quartet",
                    "Second Session",
                    "both chunks agree",
                    "Drone",
                    2008,
                    "11"};
        case TemplateTags::Mp3Id3v24:
            return {"\xCE\x9A\xCF\x8D\xCE\xBC\xCE\xB1",
                    "\xC3\x85sa & the Takes",
                    "Shore Line",
                    "tagged in 2.4",
                    "Sea Shanty Pop",
                    2015,
                    "3/12"};
        case TemplateTags::Mp3Id3v23:
            return {"Half Past",
                    "Night Owls",
                    "\xE9\x9B\xA8\xE3\x81\xAE\xE6\x97\xA5",
                    "tagged in 2.3",
                    "Lo-Fi",
                    1987,
                    "5"};
        case TemplateTags::Mp3Id3v1:
            return {"Old Tag", "Tape Deck", "Cassette", "v1 only", "Jazz", 1979, "4"};
        case TemplateTags::None:
            break;
    }
    return {};
}

void Apply(TagLib::Tag& tag, const TagText& text) {
    tag.setTitle(String(text.title, String::UTF8));
    tag.setArtist(String(text.artist, String::UTF8));
    tag.setAlbum(String(text.album, String::UTF8));
    tag.setComment(String(text.comment, String::UTF8));
    tag.setGenre(String(text.genre, String::UTF8));
    tag.setYear(text.year);
    tag.setTrack(static_cast<unsigned>(String(text.track).toInt()));
}

// An ID3v2 tag's track as a set ("3/12") where the text says so.
void ApplyTrackText(TagLib::ID3v2::Tag& tag, const TagText& text) {
    tag.removeFrames("TRCK");
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TRCK", String::Latin1);
    frame->setText(text.track);
    tag.addFrame(frame);
}

}  // namespace

bool TagFields::empty() const {
    return *this == TagFields{};
}

std::string Describe(const TagFields& f) {
    std::string text;
    const auto add = [&](const char* name, const std::string& value) {
        if (!value.empty() && value != "0") {
            text += (text.empty() ? "" : ", ") + std::string(name) + " '" + value + "'";
        }
    };
    add("title", f.title);
    add("artist", f.artist);
    add("album", f.album);
    add("comment", f.comment);
    add("genre", f.genre);
    add("year", std::to_string(f.year));
    add("track", std::to_string(f.track));
    return text.empty() ? "no tags" : text;
}

std::string Differences(const TagFields& expected, const TagFields& found) {
    std::string text;
    const auto compare = [&](const char* name, const std::string& want, const std::string& got) {
        if (want != got) {
            text += (text.empty() ? "" : "; ") + std::string(name) + " '" + got + "' for '" + want +
                    "'";
        }
    };
    compare("title", expected.title, found.title);
    compare("artist", expected.artist, found.artist);
    compare("album", expected.album, found.album);
    compare("comment", expected.comment, found.comment);
    compare("genre", expected.genre, found.genre);
    compare("year", std::to_string(expected.year), std::to_string(found.year));
    compare("track", std::to_string(expected.track), std::to_string(found.track));
    return text;
}

std::optional<TagFields> SourceTags(const std::string& path, bool isMp3) {
    if (isMp3) {
        TagLib::MPEG::File file(path.c_str(), false);
        if (!file.isValid()) {
            return std::nullopt;
        }
        return FieldsOf(file.tag());  // ID3v2, APE, ID3v1: the first that holds a field
    }
    TagLib::RIFF::WAV::File file(path.c_str(), false);
    if (!file.isValid()) {
        return std::nullopt;
    }
    return Merged(FieldsOf(file.ID3v2Tag()), FieldsOf(file.InfoTag()));
}

std::optional<std::vector<ResultTag>> ResultTags(const std::string& path, bool isMp3) {
    if (isMp3) {
        TagLib::MPEG::File file(path.c_str(), false);
        if (!file.isValid()) {
            return std::nullopt;
        }
        ResultTag id3{"its ID3v2 tag", {}, 0};
        if (file.hasID3v2Tag()) {
            id3.fields = FieldsOf(file.ID3v2Tag());
            id3.id3Version = static_cast<int>(file.ID3v2Tag()->header()->majorVersion());
        }
        return std::vector<ResultTag>{id3};
    }
    TagLib::RIFF::WAV::File file(path.c_str(), false);
    if (!file.isValid()) {
        return std::nullopt;
    }
    ResultTag id3{"its ID3 chunk", FieldsOf(file.ID3v2Tag()), 0};
    if (file.hasID3v2Tag()) {
        id3.id3Version = static_cast<int>(file.ID3v2Tag()->header()->majorVersion());
    }
    return std::vector<ResultTag>{id3, {"its INFO list", FieldsOf(file.InfoTag()), 0}};
}

bool TagTemplate(const std::string& path, TemplateTags tags) {
    if (tags == TemplateTags::None) {
        return true;
    }
    const TagText text = TextFor(tags);
    if (tags == TemplateTags::WavInfo || tags == TemplateTags::WavId3 ||
        tags == TemplateTags::WavBoth) {
        TagLib::RIFF::WAV::File file(path.c_str(), false);
        if (!file.isValid()) {
            return false;
        }
        if (tags != TemplateTags::WavInfo) {
            Apply(*file.ID3v2Tag(), text);
            ApplyTrackText(*file.ID3v2Tag(), text);
        }
        if (tags != TemplateTags::WavId3) {
            Apply(*file.InfoTag(), text);
            file.InfoTag()->setFieldText("IPRT", text.track);
        }
        return file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers,
                         TagLib::ID3v2::v4);
    }
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid()) {
        return false;
    }
    if (tags == TemplateTags::Mp3Id3v1) {
        Apply(*file.ID3v1Tag(true), text);
        return file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone, TagLib::ID3v2::v4,
                         TagLib::File::DoNotDuplicate);
    }
    // Over the title that lame wrote.
    TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
    Apply(tag, text);
    ApplyTrackText(tag, text);
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                     tags == TemplateTags::Mp3Id3v23 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
}

}  // namespace soak
