// The GIF writer: the hand-made golden file, the layout, the LZW stream read back by giflib,
// Qt and the program's own loader, comments and concurrent encoders.
#include <gtest/gtest.h>

#include <thread>

#include "engines/pictures/GifEncoder.h"
#include "engines/pictures/PictureComment.h"
#include "engines/pictures/PictureLoad.h"
#include "support/FileBytes.h"
#include "support/PictureTestUtil.h"

namespace {

// The encoder's bytes for one image with the given comment.
Bytes EncodeWithComment(const Picture& picture, std::string_view comment)
{
    // Runs the calls in the order create, image, comment, close, and hands back empty bytes when
    // the comment is refused, without closing the encoder.
    Bytes bytes;
    VectorSink sink(bytes);
    GifEncoder encoder;
    const GifImageView view{picture.Row(0), picture.Width(), picture.Height(), picture.Stride()};
    EXPECT_EQ(encoder.GifCreate(FixedColourTable(), sink, picture.Width(), picture.Height()), kGifOk);
    EXPECT_EQ(encoder.GifCompressImage(view), kGifOk);
    int result = encoder.GifWriteComment(comment);
    if (result != kGifOk)
        return {};
    EXPECT_EQ(encoder.GifClose(), kGifOk);
    return bytes;
}

// No bounds check: from + count must stay within the vector.
Bytes Slice(const Bytes& bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(from + count));
}

// The comment provider for one test.
class ScopedPictureComment {
public:
    // The lambda holds its own copy of the text, so the provider outlives the constructor
    // argument; the destructor installs an empty provider so later tests see the default comment
    // again.
    explicit ScopedPictureComment(std::string text)
    {
        SetPictureCommentProvider([text] { return text; });
    }
    ~ScopedPictureComment() { SetPictureCommentProvider({}); }
};

} // namespace

TEST(GifWriteTest, GoldenOnePixelFile)
{
    // 812 bytes = 13 header + 768 table + 8 control extension + 10 descriptor + 1 code size, then
    // 6 bytes of image data from 800, 5 bytes of comment "X" from 806 and the one-byte trailer.
    const Bytes golden = AsBytes(ReadFileBytes(QV_TEST_DATA_DIR "/pictures/golden_1x1.gif"));
    ASSERT_EQ(golden.size(), 812u);
    // Index 5 is 0xCC3366 in the fixed table, so giflib must return the index and Qt the colour.
    Picture picture = IndexedPicture(1, 1, [](int, int) { return uint8_t{5}; });
    ScopedPictureComment comment("X");
    EXPECT_EQ(EncodeGif(picture), golden);

    GiflibImage read = DecodeWithGiflib(golden);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.indexes, std::vector<uint32_t>{5});
    EXPECT_EQ(DecodeWithQt(golden), std::vector<uint32_t>{0xCC3366});
}

TEST(GifWriteTest, ThumbnailLayout)
{
    Picture picture = NoisePicture(60, 44, 7);
    const Bytes bytes = EncodeGif(picture);
    // The header is GIF87a, then 60 x 44 as little-endian words; flags 0xF7 mean a global table
    // with size field 7, 2^(7+1) = 256 entries, followed by background 0 and aspect 0.
    EXPECT_EQ(Slice(bytes, 0, 13), (Bytes{'G', 'I', 'F', '8', '7', 'a', 0x3C, 0x00, 0x2C, 0x00, 0xF7, 0x00, 0x00}));
    EXPECT_EQ(Slice(bytes, 13 + 217 * 3, 39 * 3), Bytes(39 * 3, 0)); // entries 217-255 black
    // A graphics control extension with the transparent flag set and transparent index 0xFF, one
    // of the padding entries, which no pixel uses since indexes stop at 216.
    EXPECT_EQ(Slice(bytes, 781, 8), (Bytes{0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0xFF, 0x00}));
    // The image descriptor puts the image at 0, 0 with size 60 x 44, no local table and no
    // interlace, then an LZW minimum code size of 8.
    EXPECT_EQ(Slice(bytes, 789, 11), (Bytes{0x2C, 0, 0, 0, 0, 0x3C, 0, 0x2C, 0, 0, 0x08}));
    const std::string product = GetPictureComment();
    ASSERT_FALSE(product.empty());
    // A comment extension in one sub-block whose length fits one byte, then the block terminator
    // and the trailer.
    const std::string tail =
        "\x21\xFE" + std::string(1, static_cast<char>(product.size())) + product + std::string("\0;", 2);
    EXPECT_EQ(AsString(Slice(bytes, bytes.size() - tail.size(), tail.size())), tail);
}

TEST(GifWriteTest, ImageOfNoRows)
{
    Bytes rows;
    VectorSink sink(rows);
    GifEncoder encoder;
    const uint8_t pixel = 0;
    // With 8-bit minimum size the clear code 256 and end code 257 are 9 bits each, packed least
    // significant bit first: 0x100 | 0x101 << 9 = 0x20300, which gives the bytes 00 03 02 after
    // the sub-block length 3.
    ASSERT_EQ(encoder.GifCreate(FixedColourTable(), sink, 1, 0), kGifOk);
    ASSERT_EQ(encoder.GifCompressImage(GifImageView{&pixel, 1, 0, 4}), kGifOk);
    // Clear and end codes at 9 bits, then the block terminator.
    EXPECT_EQ(Slice(rows, 799, rows.size() - 799), (Bytes{0x08, 0x03, 0x00, 0x03, 0x02, 0x00}));
}

TEST(GifWriteTest, RoundTrips)
{
    const struct {
        const char* name;
        Picture picture;
    } cases[] = {
        {"1 x 1", IndexedPicture(1, 1, [](int, int) { return uint8_t{216}; })},
        {"thumbnail", NoisePicture(60, 44, 3)},
        {"61 x 3", IndexedPicture(61, 3, [](int x, int y) { return static_cast<uint8_t>((x / 5 + y) % 217); })},
        {"every index", IndexedPicture(217, 2, [](int x, int y) { return static_cast<uint8_t>(y ? 216 - x : x); })},
        {"noise", NoisePicture(256, 256, 11)},
        {"255 distinct pairs", DistinctPairsRow(255)},
        {"5,000 distinct pairs", DistinctPairsRow(5000)},
        {"flat", IndexedPicture(300, 200, [](int x, int) { return static_cast<uint8_t>(x < 150 ? 3 : 4); })},
    };
    // Each picture must come back identically from three readers: giflib as indexes, Qt as colours
    // and the program's own loader with no size limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = EncodeGif(c.picture);
        GiflibImage read = DecodeWithGiflib(bytes);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.width, c.picture.Width());
        EXPECT_EQ(read.height, c.picture.Height());
        EXPECT_EQ(read.indexes, PixelsOf(c.picture));
        EXPECT_EQ(DecodeWithQt(bytes), ColoursOf(c.picture));
        EXPECT_EQ(PixelsOf(LoadPictureFromMemory(bytes, 0, 0)), PixelsOf(c.picture));
    }
}

TEST(GifWriteTest, CommentLengths)
{
    Picture picture = Picture::Create(1, 1, PictureFormat::Indexed217);
    const std::string longest(255, 'c');
    // 255 bytes is the most one sub-block holds, so the length byte becomes 0xFF and the comment
    // starts at 806 as in the 1 x 1 golden layout.
    Bytes bytes = EncodeWithComment(picture, longest);
    EXPECT_EQ(AsString(Slice(bytes, 806, bytes.size() - 806)), "\x21\xFE\xFF" + longest + std::string("\0;", 2));

    // Both an empty comment and one a byte past a single sub-block are refused, raising the write
    // error and logging the save failure.
    for (size_t length : {size_t{0}, size_t{256}}) {
        ScopedPictureComment comment(std::string(length, 'c'));
        ScopedErrorLog log;
        CErrorHolder error;
        CWriteError* write = ExpectError<CWriteError>(error, [&] { EncodeGif(picture); });
        ASSERT_NE(write, nullptr);
        EXPECT_EQ(write->GetCode(), 0xE000Au) << length;
        EXPECT_NE(log.Text().find("CGIFFile::Save failed\n"), std::string::npos);
    }
}

// A 32-bit picture is refused with the same code as a bad comment.
TEST(GifWriteTest, Rgb32PicturesAreRefused)
{
    CErrorHolder error;
    CWriteError* write =
        ExpectError<CWriteError>(error, [] { EncodeGif(Picture::Create(2, 2, PictureFormat::Rgb32)); });
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->GetCode(), 0xE000Au);
}

TEST(GifWriteTest, EncodersOnSeveralThreadsAtOnce)
{
    std::vector<Picture> pictures;
    std::vector<Bytes> alone;
    // Widths 200 to 207 make each picture differ, so a mix-up between threads would show in the
    // output.
    for (uint32_t i = 0; i < 8; ++i) {
        pictures.push_back(NoisePicture(200 + static_cast<int>(i), 150, i));
        alone.push_back(EncodeGif(pictures.back()));
    }
    std::vector<Bytes> together(8);
    std::vector<std::thread> threads;
    // The eight encoders run at once and must produce the same bytes as when each ran alone.
    for (size_t i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { together[i] = EncodeGif(pictures[i]); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(together, alone);
}
