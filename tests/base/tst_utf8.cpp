/*
 * Checks UTF-8 decoding and repair, splitting of raw bytes into lines, and trimming of spaces,
 * with byte strings that are often broken on purpose. Most tests are tables: Qt Test calls the
 * slot ending in _data first, then runs its partner once per row, and QFETCH reads the columns by
 * name. The backward decoder has no table; it is held against the forward decoder on random bytes.
 * Rows share no state, so one can be added or dropped alone.
 */
#include "base/utf8.h"
#include "support/testfiles.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

using qm::test::bytes;

class TestUtf8 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void decode_before_agrees_with_a_forward_walk();
    void lines_data();
    void lines();
    void trimming_data();
    void trimming();
};

void TestUtf8::decode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    // Each R stands for one replaced piece of the input, so the number of R in a row fixes how
    // broken bytes are grouped, not just that they are noticed.
    const QString R = u"\uFFFD"_s;
    QTest::newRow("ascii") << bytes("abc") << u"abc"_s;
    QTest::newRow("two three four bytes")
        << bytes("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80") << u"ä€\U0001F600"_s;
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, \xBFa would be a single escape. Joining such literals elsewhere in these tables
    // breaks them the same way.
    QTest::newRow("byte-order mark kept") << bytes("\xEF\xBB\xBF"
                                                   "a")
                                          << u"\uFEFFa"_s;
    QTest::newRow("literal U+FFFD is valid") << bytes("\xEF\xBF\xBD") << R;
    // The expected literal carries its own length, so it has three characters, and a decoder that
    // stops at the NUL fails.
    QTest::newRow("NUL is a character") << bytes("a\0b") << u"a\0b"_s;
    QTest::newRow("last before surrogates") << bytes("\xED\x9F\xBF") << u"\uD7FF"_s;
    QTest::newRow("last code point") << bytes("\xF4\x8F\xBF\xBF") << u"\U0010FFFF"_s;

    // Leads that can never start a sequence, and lone continuation bytes: one each.
    QTest::newRow("overlong C0 80") << bytes("\xC0\x80") << R + R;
    // C1 BF would carry 1 * 64 + 63 = 127, which already fits in one byte.
    QTest::newRow("overlong C1 BF") << bytes("\xC1\xBF") << R + R;
    QTest::newRow("F5 and above") << bytes("\xF5\x80\xFE\xFF") << R + R + R + R;
    QTest::newRow("lone continuations") << bytes("\x80\xBF"
                                                 "a")
                                        << R + R + u"a"_s;
    // A lead whose second byte is out of its range is a subpart of length one.
    QTest::newRow("overlong E0 80 80") << bytes("\xE0\x80\x80") << R + R + R;
    // These bits would give U+07FF, the last code point that fits in two bytes. E0 therefore needs
    // a second byte of at least A0; here it is replaced alone, and 9F and BF follow as lone
    // continuations.
    QTest::newRow("overlong E0 9F BF") << bytes("\xE0\x9F\xBF") << R + R + R;
    QTest::newRow("overlong F0 80 80 80") << bytes("\xF0\x80\x80\x80") << R + R + R + R;
    QTest::newRow("overlong F0 8F BF BF") << bytes("\xF0\x8F\xBF\xBF") << R + R + R + R;
    QTest::newRow("surrogate ED A0 80") << bytes("\xED\xA0\x80") << R + R + R;
    QTest::newRow("surrogate ED BF BF") << bytes("\xED\xBF\xBF") << R + R + R;
    // One past the last code point: F4 allows a second byte up to 8F, and 90 would give U+110000.
    QTest::newRow("above U+10FFFF") << bytes("\xF4\x90\x80\x80") << R + R + R + R;
    // Truncated sequences are one maximal subpart each (Qt's decoder gives one per byte).
    QTest::newRow("2 of 3 then ascii") << bytes("\xE2\x82"
                                                "x")
                                       << R + u"x"_s;
    QTest::newRow("3 of 4 then ascii") << bytes("\xF0\x9F\x98"
                                                "x")
                                       << R + u"x"_s;
    QTest::newRow("2 of 4 then ascii") << bytes("\xF0\x9F"
                                                "x")
                                       << R + u"x"_s;
    QTest::newRow("2 of 3 at end") << bytes("a\xE2\x82") << u"a"_s + R;
    QTest::newRow("3 of 4 at end") << bytes("a\xF0\x9F\x98") << u"a"_s + R;
    // The second E2 cannot continue the first sequence, so it must be read again as a new lead and
    // not swallowed with the broken piece.
    QTest::newRow("truncated then complete") << bytes("\xE2\x82\xE2\x82\xAC") << R + u"€"_s;
    QTest::newRow("lead then ascii") << bytes("\xC2"
                                              "A")
                                     << R + u"A"_s;
    // The pieces are F1 80 80, E1 80 and C2, one R each, then b, a lone 80, c, the lone 80 and BF,
    // and d.
    QTest::newRow("unicode example 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64")
        << bytes("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64")
        << u"a"_s + R + R + R + u"b"_s + R + u"c"_s + R + R + u"d"_s;
    QTest::newRow("E1 80 E2 F0 91 92 F1 BF 41")
        << bytes("\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41") << R + R + R + R + u"A"_s;
    // Around the eight-byte ASCII fast path.
    QTest::newRow("invalid after eight ascii") << bytes("abcdefgh\xFF"
                                                        "ijklmnop")
                                               << u"abcdefgh"_s + R + u"ijklmnop"_s;
    QTest::newRow("invalid at offset 15") << bytes("abcdefghijklmno\x80"
                                                   "p")
                                          << u"abcdefghijklmno"_s + R + u"p"_s;
    // Seven letters put E2 at offset 7 and its continuations at 8 and 9, in the next group of
    // eight.
    QTest::newRow("sequence across a word boundary") << bytes("abcdefg\xE2\x82\xAC"
                                                              "hijklmno")
                                                     << u"abcdefg€hijklmno"_s;
}

void TestUtf8::decode()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);

    QCOMPARE(decode_utf8(input), expected);
    // The repaired bytes are the expected text encoded again, so one column serves all four
    // functions. Valid input comes back unchanged, which is what makes clean == input the test of
    // validity.
    const QByteArray clean = expected.toUtf8();
    QCOMPARE(sanitized_utf8(input), clean);
    QCOMPARE(utf8_is_valid(input), clean == input);
    if (clean != input) {
        // Repair must not touch anything before the first invalid byte. For a E2 82 the offset is
        // 1, and both sides start with a.
        const qsizetype first = utf8_first_invalid(input);
        QVERIFY(first >= 0);
        QCOMPARE(input.first(first), clean.first(first));
    }
}

// Stepping back from the end of a character must find what reading forward from any earlier
// point finds: a lead byte never belongs to the sequence before it, so both see the same
// characters end at the same places, also where the text starts inside a sequence.
void TestUtf8::decode_before_agrees_with_a_forward_walk()
{
    // Leads, continuations and the bytes at the edges of their ranges, mixed at random.
    const QByteArray alphabet = bytes("a<\xC2\xC3\xDF\xE0\xE2\xED\xF0\xF4\xC0\xF5\x80\x82\x8F"
                                      "\x90\x9F\xA0\xA4\xAC\xBF");
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(23);
    for (int round = 0; round < 2000; ++round) {
        QByteArray text;
        // The upper bound is exclusive: texts have 1 to 11 bytes and are never empty.
        for (int k = int(random.bounded(1, 12)); k > 0; --k)
            text.append(alphabet[random.bounded(alphabet.size())]);
        const char* const end = text.constData() + text.size();
        for (qsizetype from = 0; from < text.size(); ++from) {
            const char* const begin = text.constData() + from;
            // Entry q describes the piece that ends just before offset q, hence one entry more
            // than there are bytes. Offsets inside a character keep the default, not ok: for E2 82
            // AC read from its start, entries 1 and 2 stay so and entry 3 holds the euro sign.
            QList<Utf8Decoded> ending_at(text.size() + 1, Utf8Decoded{0, 0, false});
            for (const char* p = begin; p < end;) {
                const Utf8Decoded d = utf8_decode(p, end);
                // The walk ends only if a broken piece also reports a length of at least one.
                p += d.length;
                ending_at[p - text.constData()] = d;
            }
            for (qsizetype q = from + 1; q <= text.size(); ++q) {
                // The backward step must not look before begin, even if the lead byte is there in
                // text.
                const Utf8Decoded got = utf8_decode_before(begin, text.constData() + q);
                const Utf8Decoded& walked = ending_at[q];
                const QByteArray label = text.toHex(' ') + " from " + QByteArray::number(from) +
                                         " to " + QByteArray::number(q);
                QVERIFY2(got.ok == walked.ok, label.constData());
                // For a broken piece the value is not compared; both sides just have to reject it.
                if (got.ok)
                    QVERIFY2(got.value == walked.value, label.constData());
            }
        }
    }
}

void TestUtf8::lines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("expected");

    using L = QList<QByteArray>;
    QTest::newRow("empty") << QByteArray() << L{};
    QTest::newRow("LF") << bytes("a\nb") << L{"a", "b"};
    QTest::newRow("CR LF") << bytes("a\r\nb") << L{"a", "b"};
    QTest::newRow("lone CR") << bytes("a\rb") << L{"a", "b"};
    // The first CR ends x by itself. The second pairs with the LF, so there is one empty line
    // between x and y, not two.
    QTest::newRow("x CR CR LF y") << bytes("x\r\r\ny") << L{"x", "", "y"};
    QTest::newRow("LF CR is two ends") << bytes("a\n\rb") << L{"a", "", "b"};
    QTest::newRow("final line end opens no line") << bytes("a\r\n") << L{"a"};
    QTest::newRow("only CR") << bytes("\r\r\r") << L{"", "", ""};
    QTest::newRow("other separators stay") << bytes("a\v\f\x1C\x1D\x1E"
                                                    "b\xC2\x85"
                                                    "c\xE2\x80\xA8"
                                                    "d\xE2\x80\xA9"
                                                    "e")
                                           << L{bytes("a\v\f\x1C\x1D\x1E"
                                                      "b\xC2\x85"
                                                      "c\xE2\x80\xA8"
                                                      "d\xE2\x80\xA9"
                                                      "e")};
    QTest::newRow("NUL stays") << bytes("a\0b\nc") << L{bytes("a\0b"), "c"};
    // These offsets lie around multiples of eight: 7 is the last byte of the first group, 8 the
    // first of the next.
    for (int n : {7, 8, 9, 15, 16, 17}) {
        const QByteArray head(n, 'x');
        QTest::addRow("CR at offset %d", n) << head + "\ry" << L{head, "y"};
        QTest::addRow("LF at offset %d", n) << head + "\ny" << L{head, "y"};
    }
}

void TestUtf8::lines()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, expected);

    QList<QByteArray> got;
    for_each_raw_line(input, [&](QByteArrayView line) {
        // The line is a view into the input, so it is copied for the comparison after the walk.
        // Returning true keeps the walk going to the next line.
        got.append(line.toByteArray());
        return true;
    });
    QCOMPARE(got, expected);
}

void TestUtf8::trimming_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<QByteArray>("both");

    // The leading space stays in the second column, which shows that right trimming leaves the
    // front alone. The literal breaks off inside U+2028, but the compiler joins both parts.
    QTest::newRow("every kind of trailing space")
        << bytes(" hi \t\v\f\x1C\x1F\xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x80"
                 "\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80")
        << bytes(" hi") << bytes("hi");
    // U+200B directly follows U+200A, the last space of its range, and differs from it in the
    // final byte alone.
    QTest::newRow("zero-width space is no space")
        << bytes("hi\xE2\x80\x8B") << bytes("hi\xE2\x80\x8B") << bytes("hi\xE2\x80\x8B");
    QTest::newRow("U+2010 is no space")
        << bytes("hi\xE2\x80\x90") << bytes("hi\xE2\x80\x90") << bytes("hi\xE2\x80\x90");
    QTest::newRow("truncated space is no space")
        << bytes("hi\xE2\x80") << bytes("hi\xE2\x80") << bytes("hi\xE2\x80");
    // Trimming has to step back over the whole three-byte space and then stop at the broken F0 9F,
    // which must survive.
    QTest::newRow("space after a broken sequence")
        << bytes("\xF0\x9F\xE2\x80\x80") << bytes("\xF0\x9F") << bytes("\xF0\x9F");
    QTest::newRow("all space") << bytes(" \xE3\x80\x80 ") << QByteArray() << QByteArray();
}

void TestUtf8::trimming()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, right);
    QFETCH(QByteArray, both);

    QCOMPARE(utf8_right_trimmed(input).toByteArray(), right);
    QCOMPARE(utf8_trimmed(input).toByteArray(), both);
}

// Runs the tests without creating an application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
