// Request bodies sent with a content encoding: the size limit holds for
// what they unpack to.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QJsonDocument>

#include "RawHttp.h"
#include "StandinClient.h"

namespace standin_test {
namespace {

using testing_support::StandinProcess;

// windowBits 31 gives the gzip wrapping, 15 the zlib one ("deflate").
QByteArray compressed(const QByteArray& data, int windowBits) {
    // Zeroed because deflateInit2 reads the allocator fields, and null there selects zlib's own
    // allocator.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room to
    // complete the stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    // The cast is there for zlib's non-const pointer type; deflate only reads its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    // An empty array stands for failure, which send() checks before it uses the body.
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray encodedRequest(const QByteArray& verb, const QByteArray& target, const char* encoding,
                          const QByteArray& body) {
    // Content-Length counts the compressed bytes, as they go over the wire, not the unpacked ones.
    return verb + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
           "Content-Type: application/json\r\nContent-Encoding: " + encoding +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// encoding and windowBits must agree, gzip with 31 and deflate with 15, or the header would
// misname the body's format.
struct EncodedCase {
    const char* name;
    const char* encoding;
    int windowBits;
    bool collect;  // false: a database write
};

void PrintTo(const EncodedCase& c, std::ostream* os) { *os << c.name; }

class EncodedBodyTest : public ::testing::TestWithParam<EncodedCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
        me = client.signUpAnonymous();
        ASSERT_FALSE(me.idToken.isEmpty());
    }

    // Compresses the text and sends it to the endpoint the row selects. The body check is an
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    QByteArray send(const QByteArray& plain) {
        const EncodedCase& c = GetParam();
        QByteArray target = c.collect
                                ? QByteArray("/collect")
                                : "/members/" + me.localId.toUtf8() + ".json?auth=" + me.idToken.toUtf8();
        QByteArray verb = c.collect ? "POST" : "PUT";
        QByteArray body = compressed(plain, c.windowBits);
        EXPECT_FALSE(body.isEmpty());
        return rawExchange(standin.port(), encodedRequest(verb, target, c.encoding, body));
    }

    // Looks where the row's request would have left its trace: among the recorded hits, or in the
    // member's own record.
    bool somethingStored() {
        return GetParam().collect ? !standin.hits().isEmpty()
                                  : client.get("/members/" + me.localId, me.idToken).body != "null";
    }

    // Plain HTTP, since the encoded bytes are written straight to a socket. Declared before the
    // client, which is built from it.
    StandinProcess standin{StandinProcess::Config{.plainHttp = true}};
    StandinClient client{standin};
    Account me;
};

TEST_P(EncodedBodyTest, BodyThatUnpacksPastTheLimitIsRefusedAndNothingIsStored) {
    // About 8 MiB once unpacked, a few KiB on the wire.
    QByteArray plain = GetParam().collect ? QByteArray("v=1&t=event&ea=") + QByteArray(8 << 20, 'a')
                                          : R"({"user":")" + QByteArray(8 << 20, 'a') + R"("})";
    QByteArray reply = send(plain);
    // The compressed body is tiny, so a limit applied only to the received bytes would let it
    // pass. The 413 has to come from the unpacked size of over 8,388,608 bytes.
    EXPECT_EQ(statusOf(reply), 413) << reply.left(300).toStdString();
    EXPECT_FALSE(somethingStored());
}

TEST_P(EncodedBodyTest, SmallEncodedBodyIsUnpackedAndStored) {
    // The counterpart to the refusal: the same encodings are accepted when the content is small,
    // so the 413 is not a rejection of encoded bodies as such.
    QByteArray plain = GetParam().collect ? QByteArray("v=1&t=event&ea=packed") : R"({"user":"packed"})";
    QByteArray reply = send(plain);
    EXPECT_EQ(statusOf(reply), 200) << reply.left(300).toStdString();
    EXPECT_TRUE(somethingStored());
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodedBodyTest,
                         ::testing::Values(EncodedCase{"GzipWrite", "gzip", 31, false},
                                           EncodedCase{"DeflateWrite", "deflate", 15, false},
                                           EncodedCase{"GzipCollect", "gzip", 31, true},
                                           EncodedCase{"DeflateCollect", "deflate", 15, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace standin_test
