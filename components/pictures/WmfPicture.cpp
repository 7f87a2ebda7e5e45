// Windows metafiles: libwmf plays the records on its raster device, which writes a PNG.

#include "Decoders.h"

#include <QImage>
#include <cstdio>
#include <memory>

// After Qt's headers: libwmf defines macros such as U16 that Qt uses as names.
#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace quaddle::pictures {
namespace {

// Metafiles give their size in physical units; the window draws at the usual screen density.
constexpr double kScreenDpi = 96.0;
constexpr double kPointsPerInch = 72.0;

struct WmfApiDeleter {
    void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
};
using WmfApi = std::unique_ptr<wmfAPI, WmfApiDeleter>;

// A C stream that writes into memory; what it holds is read once it is closed.
class MemoryStream {
public:
    MemoryStream() : m_stream(open_memstream(&m_data, &m_size)) {}
    ~MemoryStream() { Close(); }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    FILE* Stream() const { return m_stream; }
    // Closes the stream; its bytes stay valid as long as this object.
    QByteArrayView Close() {
        if (m_stream != nullptr) {
            std::fclose(m_stream);
            m_stream = nullptr;
            m_owner.reset(m_data);
        }
        return QByteArrayView(m_data, qsizetype(m_size));
    }

private:
    char* m_data = nullptr;
    size_t m_size = 0;
    FILE* m_stream = nullptr;
    CBuffer<char> m_owner;
};

}  // namespace

QImage ReadMetafile(const QString& path, QSize box) {
    QByteArray data = ReadWholeFile(path);

    // Only a placeable metafile says how large it is: its header gives the picture's box in
    // metafile units and the number of those units per inch. Files without it are refused.
    constexpr qsizetype kPlaceableHeaderSize = 22;
    constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
    if (data.size() < kPlaceableHeaderSize || UInt32At(data, 0) != kPlaceableKey) {
        ThrowUnreadable(path);
    }
    const double boxWidth = double(Int16At(data, 10)) - Int16At(data, 6);
    const double boxHeight = double(Int16At(data, 12)) - Int16At(data, 8);
    const double unitsPerInch = UInt16At(data, 14);
    if (unitsPerInch == 0) {
        ThrowUnreadable(path);
    }
    const QSize size = FitInBox(
        QSizeF(boxWidth * kScreenDpi / unitsPerInch, boxHeight * kScreenDpi / unitsPerInch), box);
    if (size.isEmpty()) {
        ThrowUnreadable(path);
    }

    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    // Damaged files are reported by the result codes; the library stays silent.
    const unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* created = nullptr;
    const wmf_error_t status = wmf_api_create(&created, flags, &options);
    const WmfApi api(created);
    if (status != wmf_E_None || api == nullptr) {
        ThrowUnreadable(path);
    }
    wmfD_Rect bbox{};
    if (wmf_mem_open(api.get(), reinterpret_cast<unsigned char*>(data.data()), long(data.size())) !=
            wmf_E_None ||
        wmf_scan(api.get(), 0, &bbox) != wmf_E_None) {
        ThrowUnreadable(path);
    }
    // The player's coordinates are points with the box's top left corner at the origin; the
    // whole box is drawn, not only the extent of the drawing that the scan found.
    bbox.TL = {0, 0};
    bbox.BR = {float(boxWidth * kPointsPerInch / unitsPerInch),
               float(boxHeight * kPointsPerInch / unitsPerInch)};

    // The raster device draws true colours, and writes a PNG to a C stream at the end of the
    // play; a stream in memory keeps it off the disk.
    MemoryStream png;
    if (png.Stream() == nullptr) {
        ThrowUnreadable(path);
    }
    wmf_gd_t* device = WMF_GD_GetData(api.get());
    device->type = wmf_gd_png;
    device->bbox = bbox;
    device->width = unsigned(size.width());
    device->height = unsigned(size.height());
    device->file = png.Stream();
    device->flags |= WMF_GD_OUTPUT_FILE;
    const wmf_error_t played = wmf_play(api.get(), 0, &bbox);
    // The stream is ours to close, not the device's.
    device->file = nullptr;
    device->flags &= ~WMF_GD_OUTPUT_FILE;
    const QByteArrayView bytes = png.Close();

    const QImage image = played == wmf_E_None ? QImage::fromData(bytes, "PNG") : QImage();
    if (image.isNull()) {
        ThrowUnreadable(path);
    }
    return image;
}

}  // namespace quaddle::pictures
