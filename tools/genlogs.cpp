// Writes a sample log folder, shaped like the game's "Logs" folder, for demos, tests and
// benchmarks. The same seed and size give byte-identical files and names on every machine.

#include "genlogs_content.h"
#include "genlogs_rng.h"
#include "genlogs_terms.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace qm::genlogs {

namespace {

// The cap keeps the byte count small enough for exact arithmetic: 2^20 MB times 2^20 bytes is
// 2^40, which a double holds exactly and a 64-bit size_t can take.
constexpr double MAX_SIZE_MB = 1024.0 * 1024.0;
constexpr std::size_t MIB = 1024 * 1024;
// Base of the octaves in chat_size(), which doubles it until the next doubling would pass the
// upper bound.
constexpr std::size_t MIN_CHAT_BYTES = 3000;
constexpr std::size_t MAX_CHAT_BYTES = 3 * MIB;
constexpr std::size_t DECOY_BYTES = 4000;

const char* const HELP =
    "Usage: quillmoor-genlogs [--seed N] [--size-mb M] [--chat-kb LOW-HIGH] [--dense] OUTDIR\n"
    "\n"
    "Writes a sample log folder of about M megabytes (default 8) into OUTDIR, which is\n"
    "created if missing: one folder per character with a chat log and a combat log per\n"
    "day. The same seed (default 1), size and options give byte-identical files.\n"
    "\n"
    "  --chat-kb LOW-HIGH  every chat log LOW to HIGH KB, each with a small combat log\n"
    "                      (otherwise many small logs and a few big ones)\n"
    "  --dense             Silberquell stands in about every sixth line of its logs\n"
    "\n"
    "Search terms with a known frequency:\n"
    "  Zwergenbart      occurs nowhere\n"
    "  Drachenhort      in the messages of about 0.5 % of the chat logs (at least one)\n"
    "  Silberquell      in the messages of about half of the chat logs\n"
    "  Yrsa Morgenrot   speaker in about 0.5 % of the chat logs (at least one)\n"
    "  Brom             speaker (Brom Eisenfaust) in about half of the chat logs\n"
    "  Eisenfaust       only in that speaker's name, never in a message\n";

struct Options {
    std::uint64_t seed = 1;
    double size_mb = 8.0;
    std::size_t chat_low = 0, chat_high = 0;  // bytes; 0: sizes over the octaves
    // Becomes common_term_runs in make_plan(): a chat log of 78000 bytes counts as 1000 lines and
    // gets 83 runs, about 166 lines at two lines a run.
    bool dense = false;
    QString outdir;
};

// Jobs name their owner and circle by index into cast.people, so that list must not be reordered
// once jobs exist. The workers in run() share one const Plan and read it without a lock.
struct Plan {
    Cast cast;
    std::vector<DayJob> jobs;  // chat logs with their combat logs, and the decoys
    // Paths relative to the output folder, without repeats; run() creates them before any log is
    // written.
    std::vector<std::string> dirs;
};

// Returns the exit code 2 for a bad command line; run() uses 1 for file trouble and 3 for a bad
// vocabulary.
int usage_error(const char* message)
{
    std::fprintf(stderr, "quillmoor-genlogs: %s\n\n%s", message, HELP);
    return 2;
}

std::string day_text(const QDate& date)
{
    return date.toString(u"yyyy-MM-dd"_s).toStdString();
}

// Sizes spread evenly over the octaves between the bounds: many small logs, a few big ones.
// Only exact floating-point operations, so every platform gets the same numbers.
std::size_t chat_size(Rng& rng, std::size_t max_bytes)
{
    int octaves = 0;
    // With max_bytes 20000, 6000 and 12000 fit and 24000 does not, so octaves is 2 and low is
    // 3000, 6000 or 12000.
    while ((MIN_CHAT_BYTES << (octaves + 1)) <= max_bytes)
        ++octaves;
    const std::size_t low = MIN_CHAT_BYTES << rng.below(static_cast<std::size_t>(octaves) + 1);
    // The random factor places the size between low and its double: low 6000 and unit() 0.5 give
    // 9000. From the top octave the result can pass the bound, hence the min() below.
    const auto size = static_cast<std::size_t>(static_cast<double>(low) * (1.0 + rng.unit()));
    return std::min(size, max_bytes);
}

// Everything is drawn from one generator in a fixed order on one thread. An added, dropped or
// moved draw shifts the ones after it and so changes the output for every existing seed.
Plan make_plan(const Options& options, std::size_t total_bytes)
{
    Rng rng(options.seed);
    Plan plan;
    std::vector<Person>& people = plan.cast.people;

    const double mb = static_cast<double>(total_bytes) / static_cast<double>(MIB);
    // Grows with the square root of the size: 8 MB gives 5 + 3.39, so 8 owners, with 24 others.
    // The minimum of 5 also keeps the three special roles below on different characters.
    const int owners = std::clamp(static_cast<int>(5.0 + 1.2 * std::sqrt(mb)), 5, 60);
    const int others = 2 * owners + 8;
    // About half as many accounts as characters, so several characters can share one.
    const std::size_t accounts = static_cast<std::size_t>(owners + others + 1) / 2;
    // The two special speakers join the cast only after the loop, so their names are entered up
    // front.
    std::vector<std::string> taken{std::string(COMMON_SPEAKER), std::string(RARE_SPEAKER)};
    for (int i = 0; i < owners + others; ++i) {
        Person p = make_character(rng, taken);
        p.account = account_name(rng.below(accounts));
        people.push_back(std::move(p));
    }
    // Both special speakers sit behind the first owners + others entries. The circles are drawn
    // from those entries only, so neither speaker turns up there by chance.
    plan.cast.common_speaker = static_cast<int>(people.size());
    people.push_back(common_speaker_person());
    plan.cast.rare_speaker = static_cast<int>(people.size());
    people.push_back(rare_speaker_person());

    // Roles: the first character keeps last year's logs in a sub-folder, the second has the
    // files the index must pass over, the last one has an empty folder.
    const int archive_owner = 0;
    const int decoy_owner = 1;
    const int empty_owner = owners - 1;

    std::vector<std::vector<int>> circles(static_cast<std::size_t>(owners));
    std::vector<QDate> cursor(static_cast<std::size_t>(owners));
    std::vector<int> weight(static_cast<std::size_t>(owners));
    for (int o = 0; o < owners; ++o) {
        auto& circle = circles[static_cast<std::size_t>(o)];
        const int size = rng.range(3, 8);
        // Draws again on a repeat or on the owner itself. This ends because the cast has at least
        // 23 characters to draw from and a circle needs only a handful.
        while (static_cast<int>(circle.size()) < size) {
            const int who = static_cast<int>(rng.below(static_cast<std::size_t>(owners + others)));
            if (who != o && std::find(circle.begin(), circle.end(), who) == circle.end())
                circle.push_back(who);
        }
        cursor[static_cast<std::size_t>(o)] = o == archive_owner
                                                  ? QDate(2023, 12, 1).addDays(rng.range(0, 20))
                                                  : QDate(2024, 1, 8).addDays(rng.range(0, 90));
        // The archive owner plays often enough to have logs beside the sub-folder as well.
        weight[static_cast<std::size_t>(o)] = o == empty_owner     ? 0
                                              : o == archive_owner ? 4
                                                                   : rng.range(1, 4);
    }
    int weight_sum = 0;
    for (const int w : weight)
        weight_sum += w;

    // One chat log gets at most about a twenty-fifth of the total, so a big one cannot use up the
    // budget: 8 MB allows about 335 KB. The lower bound of 20000 applies to totals below 500000
    // bytes.
    const std::size_t max_chat = std::clamp<std::size_t>(total_bytes / 25, 20000, MAX_CHAT_BYTES);
    // Sets aside room for the two decoys and the notes. The min() stops the unsigned subtraction
    // from wrapping round when the total is smaller than that; the budget is then 0.
    const std::size_t budget = total_bytes - std::min(total_bytes, 2 * DECOY_BYTES + 200);
    std::size_t planned = 0;
    // Runs parallel to plan.jobs, dates[i] belonging to jobs[i], until the decoys are appended
    // without a date.
    std::vector<QDate> dates;
    auto add_day = [&](int o) {
        const auto ou = static_cast<std::size_t>(o);
        DayJob job;
        job.owner = o;
        dates.push_back(cursor[ou]);
        // Moves on by at least a day, so a character never has two logs of the same date and the
        // file names stay distinct.
        cursor[ou] = cursor[ou].addDays(rng.range(1, 3));
        const auto& circle = circles[ou];
        // The first two members always come along, the others by chance. chance() stands on the
        // left so that it is drawn for each member, whatever the size is.
        for (const int who : circle)
            if (rng.chance(0.7) || job.circle.size() < 2)
                job.circle.push_back(who);
        if (rng.chance(0.2))  // a stranger drops by
            job.circle.push_back(
                static_cast<int>(owners + rng.below(static_cast<std::size_t>(others))));
        if (options.chat_high > 0) {
            // The + 1 makes the upper bound reachable and keeps the range non-empty when LOW
            // equals HIGH.
            job.chat_bytes = options.chat_low + rng.below(options.chat_high - options.chat_low + 1);
            job.combat_bytes = job.chat_bytes / 50 + 1500;
        } else {
            job.chat_bytes = chat_size(rng, max_chat);
            job.combat_bytes = static_cast<std::size_t>(static_cast<double>(job.chat_bytes) *
                                                        (0.2 + 0.4 * rng.unit())) +
                               1500;
        }
        // Each job carries its own seed, so its text does not depend on which thread writes it or
        // when.
        job.seed = rng.next();
        planned += job.chat_bytes + job.combat_bytes;
        plan.jobs.push_back(std::move(job));
    };
    // One day for each character but the empty one comes first, whatever the budget, so even a
    // tiny size yields at least four jobs.
    for (int o = 0; o < owners; ++o)
        if (o != empty_owner)
            add_day(o);
    // Stops after the job that reaches the budget, so the total may overshoot by up to one day's
    // logs.
    while (planned < budget) {
        int r = static_cast<int>(rng.below(static_cast<std::size_t>(weight_sum)));
        int o = 0;
        // Weighted pick: with weights 4, 2, 3 and r = 5, the first owner takes off 4, and the
        // remaining 1 is below 2, so owner 1 plays. A weight of 0 can never be picked.
        while (r >= weight[static_cast<std::size_t>(o)])
            r -= weight[static_cast<std::size_t>(o++)];
        add_day(o);
    }

    // Taken before the decoys are added, so they count neither for the shares below nor for the
    // marks.
    const std::size_t n = plan.jobs.size();
    // Half a percent, rounded to the nearest whole log: 299 logs give 1, 300 give 2.
    const auto rare = std::max<std::size_t>(1, (n + 100) / 200);
    // Drawn as a fixed number of logs, not by a chance per log, so that the shares promised in
    // HELP hold for small folders too.
    const std::vector<char> common_term = rng.marks(n, (n + 1) / 2);
    const std::vector<char> rare_term = rng.marks(n, rare);
    const std::vector<char> common_speaker = rng.marks(n, (n + 1) / 2);
    const std::vector<char> rare_speaker = rng.marks(n, rare);
    const std::size_t txt_count = std::max<std::size_t>(2, n / 40);
    const std::vector<char> txt = rng.marks(n, txt_count);
    const char* const descriptions[] = {"Raid", "Gildenabend"};
    std::size_t described = 0;
    // At least one .txt log stays without a description: with two of them only one gets it, with
    // three or more (from 120 logs on) two do.
    const std::size_t to_describe = txt_count >= 3 ? 2 : 1;

    for (std::size_t i = 0; i < n; ++i) {
        DayJob& job = plan.jobs[i];
        job.common_term = common_term[i];
        // A run holds two lines on average, a line about 78 bytes.
        if (options.dense)
            job.common_term_runs = std::max(1, static_cast<int>(job.chat_bytes / 78 / 12));
        job.rare_term = rare_term[i];
        job.common_speaker = common_speaker[i];
        job.rare_speaker = rare_speaker[i];
        const std::string& owner = people[static_cast<std::size_t>(job.owner)].name;
        const std::string date = day_text(dates[i]);
        job.dir = owner;
        // The archive owner starts in December 2023 and moves forward, so the early logs land in
        // the sub-folder and those from 2024 on beside it.
        if (job.owner == archive_owner && dates[i].year() == 2023)
            job.dir += "/Archiv/2023";
        job.chat_name = owner + " (Chatlog) " + date;
        if (txt[i] && described < to_describe)
            job.chat_name += std::string(" ") + descriptions[described++];
        job.chat_name += txt[i] ? ".txt" : ".log";
        job.combat_name = owner + " (Combatlog) " + date + ".log";
    }

    // Chat logs in all but name. The date is one the character has no log of, so that even a
    // file system that ignores case keeps them apart from the real ones.
    const std::string& decoy_name = people[static_cast<std::size_t>(decoy_owner)].name;
    QDate decoy_date(2024, 3, 15);
    // Ends because each step moves on a day and the decoy owner has a finite number of logs.
    for (;;) {
        bool used = false;
        for (std::size_t i = 0; i < n; ++i)
            used = used || (plan.jobs[i].owner == decoy_owner && dates[i] == decoy_date);
        if (!used)
            break;
        decoy_date = decoy_date.addDays(1);
    }
    // The two names differ from a real chat log only in the ending: one in upper case, one with a
    // suffix after the date.
    for (const char* suffix : {".LOG", "_2.log"}) {
        DayJob job;
        job.owner = decoy_owner;
        job.circle = circles[static_cast<std::size_t>(decoy_owner)];
        job.dir = decoy_name;
        job.chat_name = decoy_name + " (Chatlog) " + day_text(decoy_date) + suffix;
        job.chat_bytes = DECOY_BYTES;
        job.seed = rng.next();
        plan.jobs.push_back(std::move(job));
    }

    for (const DayJob& job : plan.jobs)
        if (std::find(plan.dirs.begin(), plan.dirs.end(), job.dir) == plan.dirs.end())
            plan.dirs.push_back(job.dir);
    // No job points to this folder, so the loop above cannot find it.
    plan.dirs.push_back(people[static_cast<std::size_t>(empty_owner)].name);
    return plan;
}

bool write_file(const QString& path, const std::string& data)
{
    QFile file(path);
    // Opened without the Text flag, so line ends are not translated on Windows and the bytes stay
    // the same everywhere.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const auto size = static_cast<qint64>(data.size());
    // QFile buffers, so a full count from write() does not yet mean the system took the data;
    // flush() brings out a late failure such as a full disk.
    return file.write(data.data(), size) == size && file.flush();
}

QString path_in(const QString& outdir, const std::string& dir, const std::string& name)
{
    return outdir + u'/' + QString::fromStdString(dir) + u'/' + QString::fromStdString(name);
}

int run(const Options& options)
{
    if (const std::vector<std::string> problems = vocabulary_problems(); !problems.empty()) {
        for (const std::string& p : problems)
            std::fprintf(stderr, "quillmoor-genlogs: unsafe vocabulary entry: %s\n", p.c_str());
        return 3;
    }

    const auto total = static_cast<std::size_t>(options.size_mb * static_cast<double>(MIB));
    const Plan plan = make_plan(options, total);

    const QString outdir = QDir::cleanPath(QDir(options.outdir).absolutePath());
    // write_file() does not create folders, so all of them must exist before the workers start.
    // mkpath() also makes the parents and accepts a folder that is already there.
    for (const std::string& dir : plan.dirs) {
        const QString path = outdir + u'/' + QString::fromStdString(dir);
        if (!QDir().mkpath(path)) {
            std::fprintf(stderr, "quillmoor-genlogs: cannot create the folder %s\n",
                         qPrintable(path));
            return 1;
        }
    }

    std::atomic<std::size_t> next_job{0};
    std::atomic<std::uint64_t> files{0};
    std::atomic<std::uint64_t> bytes{0};
    std::mutex failure_lock;
    QString failure;

    const std::string notes = notes_text();
    if (!write_file(outdir + u"/notes.txt"_s, notes))
        failure = outdir + u"/notes.txt"_s;
    files += 1;
    bytes += notes.size();

    auto worker = [&] {
        DayLogs logs;
        // The atomic increment hands each index to exactly one thread; a thread ends once it draws
        // an index past the last job.
        for (std::size_t i; (i = next_job++) < plan.jobs.size();) {
            const DayJob& job = plan.jobs[i];
            write_day(job, plan.cast, logs);
            const QString chat_path = path_in(outdir, job.dir, job.chat_name);
            const QString combat_path = path_in(outdir, job.dir, job.combat_name);
            bool ok = write_file(chat_path, logs.chat);
            if (ok && job.combat_bytes > 0)
                ok = write_file(combat_path, logs.combat);
            if (!ok) {
                const std::lock_guard lock(failure_lock);
                failure = chat_path;
                // Moves the counter to the end so that the other threads finish their current job
                // and take no more.
                next_job = plan.jobs.size();
                return;
            }
            files += job.combat_bytes > 0 ? 2 : 1;
            bytes += logs.chat.size() + logs.combat.size();
        }
    };
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into 1.
    // The calling thread is one of the workers, so the pool holds one fewer.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    // The workers use this function's locals by reference, so they must be joined before it
    // returns. After that, failure can be read without the lock.
    for (std::thread& t : pool)
        t.join();

    if (!failure.isEmpty()) {
        std::fprintf(stderr, "quillmoor-genlogs: cannot write %s\n", qPrintable(failure));
        return 1;
    }
    std::fprintf(stderr, "quillmoor-genlogs: %llu files, %llu bytes in %s (seed %llu)\n",
                 static_cast<unsigned long long>(files.load()),
                 static_cast<unsigned long long>(bytes.load()), qPrintable(outdir),
                 static_cast<unsigned long long>(options.seed));
    return 0;
}

}  // namespace

}  // namespace qm::genlogs

int main(int argc, char** argv)
{
    using namespace qm::genlogs;
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    Options options;
    bool have_outdir = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == u"--help"_s || arg == u"-h"_s) {
            std::fputs(HELP, stdout);
            return 0;
        }
        if (arg == u"--seed"_s || arg == u"--size-mb"_s) {
            if (i + 1 >= args.size())
                return usage_error("missing value");
            bool ok = false;
            if (arg == u"--seed"_s) {
                options.seed = args[++i].toULongLong(&ok);
                if (!ok)
                    return usage_error("--seed needs a whole number");
            } else {
                options.size_mb = args[++i].toDouble(&ok);
                // Written as !(x > 0.0) so that NaN is refused as well; the upper limit refuses
                // infinity.
                if (!ok || !(options.size_mb > 0.0) || options.size_mb > MAX_SIZE_MB)
                    return usage_error("--size-mb needs a positive number");
            }
            continue;
        }
        if (arg == u"--dense"_s) {
            options.dense = true;
            continue;
        }
        if (arg == u"--chat-kb"_s) {
            // A missing value gives an empty list, whose value(0) and value(1) are empty strings
            // that fail to parse, so it ends in the same error as a malformed range.
            const QStringList bounds = i + 1 < args.size() ? args[++i].split(u'-') : QStringList();
            bool ok_low = false, ok_high = false;
            const qulonglong low = bounds.value(0).toULongLong(&ok_low);
            const qulonglong high = bounds.value(1).toULongLong(&ok_high);
            if (bounds.size() != 2 || !ok_low || !ok_high || low < 4 || high < low ||
                high > MAX_CHAT_BYTES / 1024)
                return usage_error("--chat-kb needs LOW-HIGH, from 4 to 3072");
            // The limit checked above keeps the product within 3 MiB. A valid range is never 0,
            // which lets make_plan() read chat_high > 0 as "range given".
            options.chat_low = std::size_t(low) * 1024;
            options.chat_high = std::size_t(high) * 1024;
            continue;
        }
        // Anything left that begins with a dash counts as an unknown option, so a folder with such
        // a name has to be given as ./-name.
        if (arg.startsWith(u'-') || have_outdir)
            return usage_error("unexpected argument");
        options.outdir = arg;
        have_outdir = true;
    }
    if (!have_outdir)
        return usage_error("missing OUTDIR");
    return run(options);
}
