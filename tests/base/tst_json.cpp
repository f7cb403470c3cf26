/*
 * Checks parse_json and JsonWriter against fixed texts and then against each other. The reading
 * tests settle which texts are accepted, what becomes of repeated keys and escapes, and how the
 * cap on values counts. The writing tests compare whole outputs byte for byte, for the layout and
 * for strings in both JsonNonAscii modes. The last test feeds the writer's output to the reader,
 * so escaping changed on one side alone can show there.
 */
#include "base/json.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qm;

namespace {

// `levels` arrays, one inside the other, in an object's member.
QByteArray nested(int levels)
{
    // The object is the first level, so levels - 1 arrays follow: nested(3) gives {"a": [[]]}.
    // Below 2 the member would have no value and the text would not be JSON.
    return "{\"a\": " + QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + "}";
}

}  // namespace

class TestJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void read_isStrict_data();
    void read_isStrict();
    void read_keepsOrderAndLastValue();
    void read_decodesEscapes();
    void read_valueCap_data();
    void read_valueCap();
    void write_layout_data();
    void write_layout();
    void write_strings_data();
    void write_strings();
    void writeThenRead_givesBackTheText();
};

void TestJson::read_isStrict_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");

    QTest::newRow("object") << QByteArray(R"({"a": [1, -0.5e+3, true, false, null, "x"]})") << true;
    QTest::newRow("white space around") << QByteArray(" \t\r\n{}\r\n ") << true;
    // Numbers outside the range of a double are still valid JSON grammar, so neither this one nor
    // the tiny one below may make the whole document unreadable.
    QTest::newRow("number too large for a double") << QByteArray(R"({"a": 1e999})") << true;
    QTest::newRow("number too small for a double") << QByteArray(R"({"a": -1e-999})") << true;
    // Accepted as an escape, while the same surrogate as raw bytes, ED A0 80 further down, is
    // refused because it is not valid UTF-8.
    QTest::newRow("escaped lone surrogate") << QByteArray(R"({"a": "\ud800"})") << true;
    QTest::newRow("deepest nesting") << nested(JSON_MAX_LEVELS) << true;

    QTest::newRow("too deep") << nested(JSON_MAX_LEVELS + 1) << false;
    // Never closed, so it is unreadable at any depth limit; the reader must also get through it
    // without running out of stack.
    QTest::newRow("far too deep") << QByteArray(100000, '[') << false;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << false;
    QTest::newRow("invalid UTF-8") << QByteArray("{\"a\": \"\xFF\"}") << false;
    QTest::newRow("UTF-8 encoded surrogate") << QByteArray("{\"a\": \"\xED\xA0\x80\"}") << false;
    QTest::newRow("raw control character") << QByteArray("{\"a\": \"\t\"}") << false;
    QTest::newRow("unknown escape") << QByteArray(R"({"a": "\x"})") << false;
    QTest::newRow("escaped apostrophe") << QByteArray(R"({"a": "\'"})") << false;
    QTest::newRow("short \\u escape") << QByteArray(R"({"a": "\u00e"})") << false;
    QTest::newRow("leading zero") << QByteArray(R"({"a": 01})") << false;
    QTest::newRow("negative leading zero") << QByteArray(R"({"a": -01})") << false;
    QTest::newRow("no digit after the point") << QByteArray(R"({"a": 1.})") << false;
    QTest::newRow("no digit before the point") << QByteArray(R"({"a": .5})") << false;
    QTest::newRow("no exponent digit") << QByteArray(R"({"a": 1e})") << false;
    QTest::newRow("plus sign") << QByteArray(R"({"a": +1})") << false;
    QTest::newRow("NaN") << QByteArray(R"({"a": NaN})") << false;
    QTest::newRow("trailing comma in an array") << QByteArray(R"({"a": [1,]})") << false;
    QTest::newRow("trailing comma in an object") << QByteArray(R"({"a": 1,})") << false;
    QTest::newRow("key without quotes") << QByteArray(R"({a: 1})") << false;
    QTest::newRow("single quotes") << QByteArray(R"({"a": 'x'})") << false;
    QTest::newRow("something after the value") << QByteArray(R"({} {})") << false;
    // The length is given because the constructor would otherwise stop at the NUL and pass on a
    // plain, readable {}.
    QTest::newRow("NUL after the value") << QByteArray("{}\0", 3) << false;
    // JSON knows four white space characters: space, tab, line feed and carriage return. A general
    // test such as isspace would let the form feed through.
    QTest::newRow("form feed as white space") << QByteArray("\f{}") << false;
    QTest::newRow("no-break space as white space") << QByteArray("\xC2\xA0{}") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestJson::read_isStrict()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    QCOMPARE(parse_json(text).has_value(), readable);
}

void TestJson::read_keepsOrderAndLastValue()
{
    // A repeated key keeps the place of its first appearance and takes the value of its last, so
    // "a" stays second and reads "last".
    const auto doc = parse_json(R"({"b": 1, "a": "first", "c": [], "a": "last"})");
    QVERIFY(doc);
    QCOMPARE(doc->kind, JsonValue::Object);
    QStringList keys;
    for (const JsonMember& m : doc->members)
        keys.append(m.key);
    QCOMPARE(keys, (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    QCOMPARE(doc->member(u"a")->string, u"last"_s);
    QCOMPARE(doc->member(u"missing"), nullptr);

    // The same with more members than are compared one by one.
    QByteArray many = "{";
    // Writes k0 to k39, each with a trailing comma that the repeated k3 then follows. Of 41
    // written members 40 remain, and k3 is still at index 3 with the new value.
    for (int i = 0; i < 40; ++i)
        many += "\"k" + QByteArray::number(i) + "\": \"v" + QByteArray::number(i) + "\", ";
    many += "\"k3\": \"again\"}";
    const auto big = parse_json(many);
    QVERIFY(big);
    QCOMPARE(big->members.size(), size_t(40));
    QCOMPARE(big->members[3].key, u"k3"_s);
    QCOMPARE(big->members[3].value.string, u"again"_s);
}

void TestJson::read_decodesEscapes()
{
    const auto doc = parse_json(R"(["\"\\\/\b\f\n\r\t", "\u00E4\ud83d\ude00", "äö 😀"])");
    QVERIFY(doc);
    QCOMPARE(doc->elements.size(), size_t(3));
    QCOMPARE(doc->elements[0].string, u"\"\\/\b\f\n\r\t"_s);
    QCOMPARE(doc->elements[1].string, u"ä😀"_s);
    QCOMPARE(doc->elements[2].string, u"äö 😀"_s);
}

void TestJson::read_valueCap_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("values");  // how many the text holds

    QTest::newRow("scalar") << QByteArray("0") << 1;
    QTest::newRow("empty array") << QByteArray("[]") << 1;
    QTest::newRow("array of scalars") << QByteArray(R"([0, "a", true, null])") << 5;
    // The outer object, the 1, the inner object and the empty array make 4; the three keys add
    // nothing.
    QTest::newRow("keys do not count") << QByteArray(R"({"a": 1, "b": {"c": []}})") << 4;
    // Counted while reading: object, array, 0 and 1 make 4, although the first "a" is replaced and
    // the finished document holds fewer values.
    QTest::newRow("a repeated key counts each time") << QByteArray(R"({"a": [0], "a": 1})") << 4;
}

// A document of more values than the caller takes is refused, wherever the one too many stands.
void TestJson::read_valueCap()
{
    QFETCH(QByteArray, text);
    QFETCH(int, values);
    // The cap itself is still allowed and one less is refused. For the scalar row that means a cap
    // of 0, which must refuse it and not stand for "no limit".
    QVERIFY(parse_json(text, values).has_value());
    QVERIFY(!parse_json(text, values - 1).has_value());
}

void TestJson::write_layout_data()
{
    // Selects the sequence of writer calls in write_layout, since a row can hold only data. The
    // expected texts show two spaces of indent per level, empty containers closed on the same
    // line, and no separator after the last bracket.
    QTest::addColumn<int>("shape");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty containers")
        << 0 << QByteArray("\n") << QByteArray("{\n  \"a\": [],\n  \"b\": {}\n}");
    QTest::newRow("nested, LF") << 1 << QByteArray("\n")
                                << QByteArray("{\n  \"list\": [\n    \"x\",\n    {\n      \"k\": "
                                              "\"v\"\n    }\n  ]\n}");
    QTest::newRow("nested, CR LF")
        << 1 << QByteArray("\r\n")
        << QByteArray("{\r\n  \"list\": [\r\n    \"x\",\r\n    {\r\n      \"k\": \"v\"\r\n    "
                      "}\r\n  ]\r\n}");
    QTest::newRow("top-level array") << 2 << QByteArray("\n") << QByteArray("[\n  \"x\"\n]");
}

void TestJson::write_layout()
{
    QFETCH(int, shape);
    QFETCH(QByteArray, separator);
    QFETCH(QByteArray, expected);
    JsonWriter w(separator, JsonNonAscii::Raw);
    // The calls give structure only; commas, line breaks and indent come from the writer. Within
    // an object each value follows its key, and each begin needs its matching end.
    switch (shape) {
    case 0:
        w.begin_object();
        w.key(u"a");
        w.begin_array();
        w.end_array();
        w.key(u"b");
        w.begin_object();
        w.end_object();
        w.end_object();
        break;
    case 1:
        w.begin_object();
        w.key(u"list");
        w.begin_array();
        w.string(u"x");
        w.begin_object();
        w.key(u"k");
        w.string(u"v");
        w.end_object();
        w.end_array();
        w.end_object();
        break;
    default:
        w.begin_array();
        w.string(u"x");
        w.end_array();
    }
    QCOMPARE(w.text(), expected);
}

void TestJson::write_strings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("escaped");

    QTest::newRow("short escapes, slash as it is")
        << u"\"\\/\b\f\n\r\t"_s << QByteArray(R"("\"\\/\b\f\n\r\t")")
        << QByteArray(R"("\"\\/\b\f\n\r\t")");
    QTest::newRow("other control characters")
        << u"\x01\x1f"_s << QByteArray(R"("\u0001\u001f")") << QByteArray(R"("\u0001\u001f")");
    QTest::newRow("DEL") << u"\x7f"_s << QByteArray("\"\x7f\"") << QByteArray(R"("\u007f")");
    QTest::newRow("outside ASCII")
        << u"Zoë – 😀"_s << QByteArray("\"Zo\xC3\xAB \xE2\x80\x93 \xF0\x9F\x98\x80\"")
        << QByteArray(R"("Zo\u00eb \u2013 \ud83d\ude00")");
    // A lone surrogate has no valid UTF-8 form, so it is escaped even in Raw mode. The "b" keeps
    // the two halves apart; side by side they would form one character.
    QTest::newRow("lone surrogates")
        << QString(u"a" + QString(QChar(0xD800)) + u"b" + QChar(0xDC00))
        << QByteArray(R"("a\ud800b\udc00")") << QByteArray(R"("a\ud800b\udc00")");
    QTest::newRow("Windows path") << u"C:\\Logs\\x"_s << QByteArray(R"("C:\\Logs\\x")")
                                  << QByteArray(R"("C:\\Logs\\x")");
}

void TestJson::write_strings()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, escaped);
    JsonWriter r("\n", JsonNonAscii::Raw);
    r.string(text);
    QCOMPARE(r.text(), raw);
    JsonWriter e("\n", JsonNonAscii::Escaped);
    e.string(text);
    QCOMPARE(e.text(), escaped);
}

// Uses one awkward text as both key and value, so that escaping is tested in both places, and
// expects it back unchanged in either mode.
void TestJson::writeThenRead_givesBackTheText()
{
    QString all;
    // The list holds char32_t because the emoji does not fit one QChar; fromUcs4 turns it into a
    // surrogate pair.
    for (char32_t c : {U'\0', U'\x1f', U'"', U'\\', U'/', U'\x7f', U'ä', U'\u2028', U'\U0001F600'})
        all += QString::fromUcs4(&c, 1);
    // Stays lone although it follows the emoji: that ends in a low surrogate, and this is another
    // low one, so the two cannot pair.
    all += QChar(0xDFFF);  // lone, as in an undecodable file name
    for (const JsonNonAscii mode : {JsonNonAscii::Raw, JsonNonAscii::Escaped}) {
        JsonWriter w("\r\n", mode);
        w.begin_object();
        w.key(all);
        w.string(all);
        w.end_object();
        const auto doc = parse_json(w.text());
        QVERIFY(doc);
        QCOMPARE(doc->members.size(), size_t(1));
        QCOMPARE(doc->members[0].key, all);
        QCOMPARE(doc->members[0].value.string, all);
    }
}

QTEST_APPLESS_MAIN(TestJson)
#include "tst_json.moc"
