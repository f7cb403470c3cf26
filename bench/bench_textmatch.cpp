// bench_textmatch: how fast a search goes through logs whose lines nearly hold a long term, at
// two lengths of the term. The time per MB stays the same while the search is linear in the
// text, and doubles with the term when it compares the term anew at every start.
//
//   bench_textmatch [MB]

#include "search/scanengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* name;
    // The term of about `length` characters, and a line that misses it by one character.
    QString (*term)(int length);
    QString (*line)(int length);
};

const QString AE = u"\u00e4"_s;

const Case CASES[] = {
    {"o umlaut amid a umlauts",
     [](int n) -> QString { return AE.repeated(n / 2) + u"\u00f6"_s + AE.repeated(n / 2); },
     [](int n) -> QString {
         return AE.repeated(n + n / 4);
     }},
    {"ASCII letter amid a umlauts",
     [](int n) -> QString { return AE.repeated(n / 2) + u"x"_s + AE.repeated(n / 2); },
     [](int n) -> QString {
         return AE.repeated(n / 2 - 1) + u"x"_s + AE.repeated(n);
     }},
    {"ASCII that repeats",
     [](int n) -> QString { return u"ab"_s.repeated(n / 4) + u"aa"_s + u"ab"_s.repeated(n / 4); },
     [](int n) -> QString {
         return u"ab"_s.repeated(n / 2 + n / 8);
     }},
    {"tags between a umlauts",
     [](int n) -> QString { return u"x"_s + u"\u00e4\u00f6"_s.repeated(n / 2); },
     [](int n) -> QString {
         return u"\u00e4<b>"_s.repeated(n / 2);
     }},
};

// Writes a chat log of about `mb` MB of `line` and returns it as the one entry to search.
qm::LogEntries write_log(const QString& folder, const QString& line, double mb)
{
    const QString path = folder + u"/B (Chatlog) 2024-01-01.log"_s;
    const QByteArray one = "[20:00] [Acct] Bryn: [Talk] " + line.toUtf8() + "\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fputs("bench_textmatch: cannot write the log\n", stderr);
        std::exit(1);
    }
    for (qint64 written = 0; written < qint64(mb * 1e6); written += one.size())
        file.write(one);
    return {{path, u"B"_s, u"2024-01-01"_s}};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double mb = args.size() > 1 ? args[1].toDouble() : 2.0;
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::fputs("bench_textmatch: no temporary folder\n", stderr), 1;
    std::printf("searches over lines that nearly hold the term (term characters, MB, ms, MB/s)\n");
    for (const Case& c : CASES) {
        for (const int length : {16383, 32767}) {
            const qm::LogEntries entries = write_log(dir.path(), c.line(length), mb);
            const qint64 bytes = QFile(entries.front().path).size();
            const QString term = c.term(length);
            double ms = 1e300;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer clock;
                clock.start();
                const qm::ScanResult result =
                    qm::scan_entries(entries, term, qm::SearchMode::All, qm::OsConventions::host());
                ms = std::min(ms, double(clock.nsecsElapsed()) / 1e6);
                if (!result.hits.isEmpty())
                    return std::fputs("bench_textmatch: a line held the term\n", stderr), 1;
            }
            std::printf("%-28s %6lld %6.1f %10.1f %10.2f\n", c.name, qlonglong(term.size()),
                        double(bytes) / 1e6, ms, double(bytes) / 1e3 / ms);
        }
    }
    return 0;
}
