/*
 * Generates the invented chat log and combat log of one day from a DayJob, a Cast and a seeded
 * Rng. DayWriter writes the chat first, run by run, until it reaches its target size, and drops
 * scheduled lines and speakers in at random byte offsets. The chat pass leaves behind the
 * session's first and last minute and a list of foreign phrases; the combat pass reads these, so
 * that both logs cover the same hours and each phrase gets its translation. The text comes from
 * the constant tables, whose slots fill() expands. vocabulary_problems() checks that search terms
 * occur only in the tables meant to carry them.
 */
#include "genlogs_content.h"

#include "genlogs_terms.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string_view>

namespace qm::genlogs {

namespace {

using Words = std::span<const std::string_view>;

// ---- Names ---------------------------------------------------------------------------------

// First and last names come in groups, so a name does not mix alphabets.
constexpr std::string_view WEST_FIRST[] = {
    "Aldric",   "Elowen", "Thalion", "Mirela",   "Kaelen",  "Björn",  "Jörgen", "Ärwin",
    "Gunnhild", "Ingrid", "Ragnar",  "Liesl",    "Maëlle",  "Corvin", "Tamsin", "Feodora",
    "Dörte",    "Ülfric", "Käthe",   "Séverine", "Oskar",   "Rowena", "Hagen",  "Isolde",
    "Leander",  "Fenna",  "Torvald", "Linnéa",   "Quentin", "Alrik"};
// make_character() pairs a first and a last name from the same group. The three groups allow 30 *
// 24 western, 10 * 8 Polish and 10 * 6 Greek names, 860 in all, which is the most distinct
// characters it can hand out.
constexpr std::string_view WEST_LAST[] = {
    "Thorn",        "Weißdorn",   "Sturmwind",  "Grünhag",     "Krähenfeld", "Nachtschatten",
    "Eichenschild", "Falkenau",   "Dunkelwald", "Rabenfels",   "Ashford",    "Fuchsbau",
    "Wolfsherz",    "Steinhauer", "Löwenmut",   "Schwarzmoor", "Tannhäuser", "Eulenstein",
    "Windsang",     "Aschenbach", "Höllental",  "Nebelwald",   "Frostmähne", "Dämmerlicht"};
constexpr std::string_view GREEK_FIRST[] = {"Αλέξιος", "Δάφνη",  "Ζωή",     "Νικόλαος", "Ελένη",
                                            "Θεοδώρα", "Φοίβος", "Ιάσονας", "Καλλιόπη", "Λεωνίδας"};
constexpr std::string_view GREEK_LAST[] = {"Κεραυνός", "Σκοτεινός", "Αστέριος",
                                           "Λευκός",   "Μαυρίδης",  "Αετός"};
constexpr std::string_view POLISH_FIRST[] = {"Łucja",    "Zdzisław", "Małgorzata", "Bożena",
                                             "Wojciech", "Jędrzej",  "Ścibor",     "Żywia",
                                             "Mścisław", "Jagienka"};
constexpr std::string_view POLISH_LAST[] = {"Wężyk",    "Łoziński", "Śliwa", "Mróz",
                                            "Żuławski", "Ćwikła",   "Sęk",   "Gąsior"};

// account_name() indexes this table and adds a number once it runs out, so the order of the
// entries decides who gets which account.
constexpr std::string_view ACCOUNTS[] = {
    "Nachtfalke",    "Kräuterhexe", "Schattenläufer", "DarkElf1987",  "Lumi",        "Waldschrat",
    "Knappe_Kurt",   "Eulenfeder",  "Mondkind",       "Żubr_PL",      "Σκιά",        "Tintenfass",
    "Sturmkrähe",    "LadyMorwen",  "Feuerkelch",     "Hasenfuß",     "Pixelritter", "OldSchoolDM",
    "Nebelhorn",     "Grauwolf",    "Irrlicht",       "Kobaltblau",   "Nordwind",    "Apfelkuchen",
    "Rollenspieler", "xXNecroXx",   "Teekanne",       "Sternenstaub", "Haudrauf",    "Leisetreter"};

// Speakers for dialog_run() only. They are not in the cast, so pick_speaker() cannot choose them
// and {n} cannot name them.
constexpr std::string_view NPCS[] = {
    "Wirt Haldor",           "Stadtwache",    "Händlerin Ilsa",  "Priesterin Aelis",
    "Hauptmann Varrek",      "Alter Fischer", "Schmied Gorrim",  "Bibliothekar Oswin",
    "Geheimnisvolle Fremde", "Bauer Tobbe",   "Fährmann Ulrich", "Kräuterfrau Mathilde"};

// ---- Chat vocabulary -----------------------------------------------------------------------
// Slots: {n} another present character's first name, {p} a place, {i} an item, {m} monsters,
// {k} a small number.

constexpr std::string_view TALK[] = {
    "Hallo zusammen!",
    "Na, {n}, wie geht's?",
    "Hat jemand noch {i} übrig?",
    "Ich brauche noch {k} Stück {i} für die Quest.",
    "Wir sollten vor Sonnenuntergang in {p} sein.",
    "Vorsicht, da vorne sind {m}.",
    "Lauft nicht so schnell, ich hänge hinterher.",
    "Wer heilt heute?",
    "{n}, kannst du mal die Tür öffnen?",
    "Das war knapp.",
    "Ich geh kurz Tränke kaufen, bin gleich wieder da.",
    "Kennt jemand den Weg nach {p}?",
    "Der Händler in {p} zahlt gut für {i}.",
    "Ich hab {k} Goldstücke gefunden, teilen wir?",
    "Gute Arbeit, alle zusammen.",
    "Können wir kurz rasten? Meine Zauber sind leer.",
    "Ich halte die Stellung, holt ihr die Kiste.",
    "Achtung, Falle am Boden!",
    "Hat jemand {n} gesehen?",
    "Die {m} bei {p} sind zäher als gedacht.",
    "lol",
    "ok",
    "bin gleich zurück",
    "afk 5 min",
    "wb",
    "Danke dir, {n}!",
    "Wollen wir morgen weitermachen?",
    "Ich muss gleich off, noch eine Runde?",
    "Sieht aus, als hätte hier jemand ein Lager aufgeschlagen.",
    "Riecht nach Ärger.",
    "Im Keller des Gasthauses liegen noch {i}.",
    "Mein Schwert ist stumpf geworden, ich brauche einen Schmied.",
    "Wer hat die Karte von {p}?",
    "Ich nehme die linke Seite, {n} die rechte.",
    "Haha, gut gemacht!",
    "Das Rätsel an der Tür ergibt keinen Sinn.",
    "Vielleicht weiß der Wirt in {p} mehr.",
    "Nicht schon wieder {m}...",
    "Bleibt zusammen, es wird dunkel.",
    "Ich lege eine Rune auf den Eingang.",
    "Gibt es in {p} eigentlich einen Tempel?",
    "Der Auftrag bringt {k}0 Gold, nicht schlecht.",
    "Schon wieder Regen in {p}.",
    "Ich frag mal in der Gilde nach.",
    "Hast du die {i} noch, {n}?",
    "Wo ist eigentlich der Barde hin?",
    "Pass auf deinen Rücken auf.",
    "Ruhe bitte, ich lausche an der Tür.",
    "Das Siegel ist gebrochen, jemand war vor uns hier.",
    "Well met, friends.",
    "Anyone got spare {i}?",
    "brb",
    "gg",
    "Let's head to {p} after this.",
    "Ich glaube, wir werden verfolgt.",
    "Die Brücke nach {p} ist eingestürzt.",
    "Habt ihr die Inschrift gelesen? [Alte Runen] stehen da: \"Nur wer wacht, darf passieren.\"",
    "Ich trage schon {k} Tränke, mehr passt nicht rein.",
    "Gleich kommt der Boss, alle bereit?",
    "Noch {k} Minuten, dann sind wir durch.",
    "{n}: links, ich: rechts.",
    "Warte, ich muss noch meine Ausrüstung reparieren.",
    "Weiß jemand, wann der Markt in {p} wieder offen hat?",
    "Das Lagerfeuer wärmt wenigstens.",
    "Ich schreibe das ins Questbuch.",
    "Hört ihr das auch? Da kratzt etwas an der Wand."};

// Every plain message on the Shout channel comes from here, while Tell and Whisper mix TELL with
// TALK.
constexpr std::string_view SHOUT[] = {"Suche Gruppe für {p}!",
                                      "Verkaufe {i}, Angebote per Tell!",
                                      "Heiler gesucht, {k} Plätze frei!",
                                      "Wer kommt mit nach {p}?",
                                      "Gildenabend heute um 20 Uhr!",
                                      "Kaufe {i}, zahle gut!",
                                      "WTS {i}",
                                      "LFG {p}",
                                      "Achtung, {m} am Westtor!",
                                      "Die Taverne schenkt heute Freibier aus!"};

constexpr std::string_view TELL[] = {
    "Hey, hast du kurz Zeit?",           "Kannst du mir {i} leihen?",
    "Psst, nicht den anderen sagen.",    "Ich glaube, {n} führt etwas im Schilde.",
    "Treffen wir uns später in {p}?",    "Danke für vorhin.",
    "Ich schulde dir noch {k} Gold.",    "Sag mal, wie findest du die neue Gruppe?",
    "Komm mal rüber, ich zeig dir was.", "Alles klar bei dir?",
    "Wegen morgen: passt dir acht Uhr?"};

// message() appends these as they are, without fill(), so a slot written here would show up in the
// log with its braces.
constexpr std::string_view EMOTES[] = {"lacht",
                                       "nickt",
                                       "grinst breit",
                                       "seufzt",
                                       "zieht das Schwert",
                                       "verbeugt sich",
                                       "schaut sich um",
                                       "kratzt sich am Kopf",
                                       "trinkt einen Schluck",
                                       "winkt",
                                       "zuckt mit den Schultern",
                                       "hebt eine Augenbraue"};

// Replaces {p}. fill() does not scan what it inserts, so entries here, in ITEMS and in MONSTERS
// cannot contain slots of their own.
constexpr std::string_view PLACES[] = {"Niewinter", "Port Llast",    "Krähenfurt",    "Schattental",
                                       "Westhafen", "Mondsteinturm", "Eichenhain",    "Hohlbrück",
                                       "Nebelmoor", "Flussheim",     "Kaltenstein",   "Weißwasser",
                                       "Dornwacht", "Ember",         "Crossroad Keep"};

constexpr std::string_view ITEMS[] = {
    "Heiltränke", "Pfeile",      "Eisenerz",     "Mondkraut", "Schriftrollen", "Fackeln",
    "Dietriche",  "Runensteine", "Wolfsfelle",   "Bandagen",  "Zauberstaub",   "Kristallsplitter",
    "Proviant",   "Ölflaschen",  "Feuerwurzeln", "Weihwasser"};

constexpr std::string_view MONSTERS[] = {"Goblins",       "Orks",    "Skelette", "Schattenwölfe",
                                         "Riesenspinnen", "Kobolde", "Gnolle",   "Banditen",
                                         "Ghule",         "Trolle"};

constexpr std::string_view COLORS[] = {"#ffcc00", "#66ccff", "#ff6666", "#99ff99", "#c080ff"};

// Dialog: an NPC talks, the character answers with the options the game offers.
constexpr std::string_view NPC_LINES[] = {
    "Willkommen, Reisender. Was kann ich für Euch tun?",
    "Die Straßen sind nicht mehr sicher, seit die {m} zurück sind.",
    "Ich habe gehört, in {p} verschwinden Leute.",
    "Bringt mir {k} Bündel {i}, und ich belohne Euch reichlich.",
    "Habt Ihr meinen Auftrag schon erledigt?",
    "Hmm. Ihr seht nicht aus wie jemand, der Ärger sucht.",
    "Geht jetzt. Und sprecht mit niemandem darüber.",
    "Der Preis ist {k}0 Goldstücke. Nicht verhandelbar.",
    "Man erzählt sich seltsame Dinge über den alten Turm.",
    "Ah, Ihr schon wieder.",
    "Ich kann Euch nicht helfen. Fragt in {p}.",
    "Möge das Licht Euch leiten.",
    "Die Wachen lassen niemanden durch das Tor.",
    "Früher war hier alles anders, glaubt mir.",
    "<i>Der Alte blickt Euch lange an.</i> Ihr habt die Augen Eures Vaters.",
    "Ihr wollt wissen, was in {p} geschehen ist? Setzt Euch. Es ist eine lange Geschichte."};

// Spoken by the owner in dialog_run(). Some entries bring their own markup, which fill() copies
// unchanged because it reacts only to slots.
constexpr std::string_view DIALOG_OPTIONS[] = {
    "Erzähl mir mehr darüber.",
    "Ich werde sehen, was ich tun kann.",
    "<color=#ffcc00>[Überzeugen]</color> Es wäre klüger, mir zu helfen.",
    "<color=#ff6666>[Einschüchtern]</color> Rede, oder es wird dir leidtun.",
    "[Weiter]",
    "Auf Wiedersehen.",
    "Was weißt du über {p}?",
    "<i>[Schweigen]</i>"};

// Lines of the chat log that are no chat lines: the reader drops them.
constexpr std::string_view SYSTEM_LINES[] = {
    "Spielstand wird gespeichert...",           "Du hast {k}0 Goldstücke erhalten.",
    "{n} ist der Gruppe beigetreten.",          "[Server] Neustart in {k} Minuten.",
    "Verbindung zum Server wiederhergestellt.", "Du bist jetzt abwesend."};

// Each entry has to contain COMMON_TERM, and no other table may: vocabulary_problems() reports a
// breach of either rule. player_run() puts one of these into a run when a CommonTerm event falls
// due.
constexpr std::string_view COMMON_LINES[] = {"Morgen geht's nach Silberquell, wer kommt mit?",
                                             "In Silberquell gibt es den besten Met der Gegend.",
                                             "Der Weg nach Silberquell führt durch den Nebelmoor.",
                                             "Ich hab mein Pferd in Silberquell stehen lassen.",
                                             "Treffen wir uns am Brunnen in Silberquell?",
                                             "Der Händler in Silberquell verkauft {i}."};

// The same rule as for COMMON_LINES, with RARE_TERM. These lines get into a log only through a
// RareTerm event.
constexpr std::string_view RARE_LINES[] = {
    "Man sagt, unter dem Berg liegt ein Drachenhort.",
    "Wenn wir den Drachenhort finden, sind wir alle reich.",
    "Die Karte zeigt den Weg zum Drachenhort, aber sie ist halb verbrannt."};

// ---- Translations --------------------------------------------------------------------------

constexpr std::string_view LANGUAGES[] = {"Elvish",    "Dwarven", "Draconic", "Infernal",
                                          "Celestial", "Sylvan",  "Orcish",   "Gnomish"};
// Syllables of each language's spoken form. They avoid the letters b, c, g, q, w, y and z, so
// no run of them can spell a search term.
constexpr std::string_view SYL_ELVISH[] = {"ae",  "lor", "thil", "nae", "sil", "ien",
                                           "ara", "el",  "rien", "ith", "ama"};
constexpr std::string_view SYL_DWARVEN[] = {"kha", "dur", "rak", "thor", "dun",
                                            "hal", "ur",  "kar", "mor",  "ed"};
constexpr std::string_view SYL_DRACONIC[] = {"ssa", "thur", "vor", "ix", "kres",
                                             "ten", "sv",   "aur", "ia", "sha"};
constexpr std::string_view SYL_INFERNAL[] = {"ka",  "ul",  "xar",  "neth",
                                             "ira", "mal", "rath", "esh"};
constexpr std::string_view SYL_CELESTIAL[] = {"ae", "ia", "sol", "lumi", "ea", "ten", "sera"};
constexpr std::string_view SYL_SYLVAN[] = {"fae", "lin", "ril", "ae", "sen", "o", "thea"};
constexpr std::string_view SYL_ORCISH[] = {"ur", "ak", "dush", "rok", "nar", "ta", "khur"};
constexpr std::string_view SYL_GNOMISH[] = {"tik", "pim", "el", "no", "ra", "fil", "nik"};
// Runs parallel to LANGUAGES: foreign_speech() draws one index and uses it for both, so a new
// language needs an entry at the same position in each, and the array size raised to match.
constexpr std::array<Words, 8> SYLLABLES = {SYL_ELVISH,    SYL_DWARVEN, SYL_DRACONIC, SYL_INFERNAL,
                                            SYL_CELESTIAL, SYL_SYLVAN,  SYL_ORCISH,   SYL_GNOMISH};

// Said keeps an index into this table. The phrase is drawn independently of the syllables, so the
// sounds in the chat have no relation to the translated text.
constexpr std::string_view TRANSLATED[] = {"Well met, traveller",
                                           "The stars are bright tonight",
                                           "Stay close to me",
                                           "We are being watched",
                                           "Gold first, then talk",
                                           "May your forge burn hot",
                                           "The old ways are not forgotten",
                                           "Hold the line",
                                           "Trust no one in this city",
                                           "I smell smoke",
                                           "Sei gegrüßt, Freund",
                                           "Der Weg ist noch weit",
                                           "Hinter dem Wasserfall ist eine Höhle",
                                           "Sprich leise, die Wände haben Ohren"};

// ---- Combat vocabulary ---------------------------------------------------------------------

constexpr std::string_view FOES[] = {
    "Goblin", "Orc Warrior", "Skeleton", "Shadow Wolf", "Giant Spider",     "Kobold Archer",
    "Gnoll",  "Bandit",      "Ghoul",    "Troll",       "Hobgoblin Shaman", "Fire Beetle"};
constexpr std::string_view SPELLS[] = {"Magic Missile", "Fireball",       "Cure Light Wounds",
                                       "Bless",         "Haste",          "Scorching Ray",
                                       "Hold Person",   "Bull's Strength"};
constexpr std::string_view DAMAGE_TYPES[] = {"Fire",       "Cold",   "Acid",
                                             "Electrical", "Divine", "Negative"};
constexpr std::string_view SAVES[] = {"Fortitude Save", "Reflex Save", "Will Save"};

// One literal with its own CRLF line ends, checked by vocabulary_problems() like the word tables,
// so a changed line must not bring in a search term.
constexpr std::string_view NOTES = "Notizen für Freitag:\r\n"
                                   "- Heiltränke kaufen (mindestens 10)\r\n"
                                   "- Karte vom Nebelmoor mitbringen\r\n"
                                   "- Ilsa fragen, ob sie heilt\r\n"
                                   "\r\n"
                                   "Treffpunkt: Crossroad Keep, 20 Uhr\r\n";

// ---- Writing -------------------------------------------------------------------------------

enum class Channel { Talk, Party, Tell, Shout, Whisper };

// The tag that follows the speaker's name and colon. The trailing space is part of it, so the
// message can be appended directly.
constexpr std::string_view channel_text(Channel c)
{
    switch (c) {
    case Channel::Talk:
        return "[Talk] ";
    case Channel::Party:
        return "[Party] ";
    case Channel::Tell:
        return "[Tell] ";
    case Channel::Shout:
        return "[Shout] ";
    case Channel::Whisper:
        return "[Whisper] ";
    }
    // Reached only by a value outside the enumerators; without it control could run off the end of
    // the function.
    return "[Talk] ";
}

void append_number(std::string& out, long long value)
{
    // The longest 64-bit value, the lowest negative one, takes 20 characters, so the conversion
    // cannot run out of room and the error code needs no check.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    // to_chars writes no terminating zero, so the end has to come from res.ptr.
    out.append(buf, res.ptr);
}

// Writes minutes since midnight as a stamp: 1234 gives h = 20 and m = 34, hence "[20:34] ". The
// value must not be negative and should stay at or below 1439, which advance() sees to; the digit
// arithmetic has room for two digits per part.
void append_time(std::string& out, int minute)
{
    const int h = minute / 60;
    const int m = minute % 60;
    const char buf[8] = {'[',
                         static_cast<char>('0' + h / 10),
                         static_cast<char>('0' + h % 10),
                         ':',
                         static_cast<char>('0' + m / 10),
                         static_cast<char>('0' + m % 10),
                         ']',
                         ' '};
    // The buffer is exactly eight characters without a terminating zero, so the length must be
    // passed.
    out.append(buf, sizeof buf);
}

constexpr std::string_view CRLF = "\r\n";

// One line of foreign speech, kept from the chat pass for the combat pass. speaker indexes the
// cast, language indexes LANGUAGES and phrase indexes TRANSLATED.
struct Said {
    int minute;
    int speaker;
    std::size_t language;
    std::size_t phrase;
};

// Writes both logs of one day. It holds references to the job, the cast and the output, so these
// must outlive it. An object is meant for one run(): said_ starts empty and is only ever appended
// to.
class DayWriter {
public:
    // All random choices draw from this one generator, so adding, removing or moving a draw
    // anywhere changes the text that comes after it.
    DayWriter(const DayJob& job, const Cast& cast, DayLogs& out)
        : job_(job)
        , cast_(cast)
        , out_(out)
        , rng_(job.seed)
    {}

    // The order matters: write_combat() needs first_minute_, last_minute_ and said_, which
    // write_chat() fills.
    void run()
    {
        write_chat();
        write_combat();
    }

private:
    // Something that must turn up in the chat, due once the log has grown to `offset` bytes.
    struct Event {
        std::size_t offset;
        int kind;
    };
    // Unscoped so that the values convert to the int in Event::kind without a cast.
    enum : int { CommonTerm, RareTerm, CommonSpeaker, RareSpeaker, SystemLine };

    // Everywhere in this class a person is an int index into the cast; the index is not
    // range-checked here.
    const Person& person(int i) const { return cast_.people[static_cast<std::size_t>(i)]; }

    // ---- chat ----

    void write_chat()
    {
        std::string& o = out_.chat;
        o.clear();
        // The size is tested only between runs, so the last run overshoots the target; the extra
        // 4096 bytes leave room for that without another allocation.
        o.reserve(job_.chat_bytes + 4096);

        present_.clear();
        // The owner goes in first, so present_ is not empty and other_than() can fall back on
        // front().
        present_.push_back(job_.owner);
        present_.insert(present_.end(), job_.circle.begin(), job_.circle.end());
        // The common speaker joins talkers_ but not present_: they start runs of their own, yet
        // {n} does not name them for being here. The rare speaker is put in neither list and
        // speaks only through scheduled events.
        talkers_ = present_;
        if (job_.common_speaker)
            talkers_.push_back(cast_.common_speaker);

        // The session lasts longer the more is said, and always ends before midnight.
        const std::size_t expected_lines = std::max<std::size_t>(8, job_.chat_bytes / 78);
        // Reckons with about 78 bytes a line and two lines a minute, between 15 and 900 minutes in
        // all. A target of 39000 bytes gives 500 lines and a span of 250 minutes.
        const int span = static_cast<int>(std::clamp<std::size_t>(expected_lines / 2, 15, 900));
        // 1439 is 23:59. With a span of 250 the latest start is minute 1189, or 19:49, and the
        // earliest is 420 minutes before that, at 12:49.
        const int latest_start = 1439 - span;
        minute_ = rng_.range(std::max(0, latest_start - 420), latest_start);
        // Kept because minute_ moves on; write_combat() goes back to this minute.
        first_minute_ = minute_;
        // Minutes per expected line, used by advance() as the chance that the clock moves. In the
        // example, 250 / 500 = 0.5.
        step_chance_ = static_cast<double>(span) / static_cast<double>(expected_lines);

        std::vector<Event> events;
        // Adds `count` events of one kind at independent random offsets below the target size, so
        // two of them may land close together or on the same byte.
        auto schedule = [&](int kind, int count) {
            for (int i = 0; i < count; ++i)
                events.push_back({rng_.below(job_.chat_bytes), kind});
        };
        // A positive common_term_runs fixes the number of runs exactly; otherwise one to three are
        // drawn.
        if (job_.common_term)
            schedule(CommonTerm,
                     job_.common_term_runs > 0 ? job_.common_term_runs : rng_.range(1, 3));
        if (job_.rare_term)
            schedule(RareTerm, rng_.range(1, 2));
        // The common speaker can also come up through pick_speaker(), but only by luck. The
        // scheduled run guarantees that they speak at least once.
        if (job_.common_speaker)
            schedule(CommonSpeaker, 1);
        if (job_.rare_speaker)
            schedule(RareSpeaker, rng_.range(1, 2));
        schedule(SystemLine, rng_.range(1, 2));
        // The loop below takes events strictly from front to back, so they must be in order of
        // offset. The stable sort keeps events with equal offsets in the order they were
        // scheduled, whichever standard library does the sorting.
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.offset < b.offset; });

        std::size_t next_event = 0;
        // Stands for nobody, so pick_speaker() may choose anyone.
        int previous = -1;
        // The second half of the condition keeps the loop going until all events are written. With
        // a target of 5000 and an event at 4990, a run may carry the log from 4980 to 5400; the
        // event is still due and comes next.
        while (o.size() < job_.chat_bytes || next_event < events.size()) {
            // Offsets are compared between runs only, so an event waits for the current run to end
            // and does not split it. Several overdue events follow one another directly.
            if (next_event < events.size() && o.size() >= events[next_event].offset) {
                const int kind = events[next_event++].kind;
                switch (kind) {
                case CommonTerm:
                case RareTerm:
                    // A planted line is spoken by an ordinary talker, so the term is not tied to
                    // one person.
                    previous = pick_speaker(previous);
                    player_run(previous, rng_.range(1, 3),
                               kind == CommonTerm ? Words(COMMON_LINES) : Words(RARE_LINES));
                    break;
                case CommonSpeaker:
                    // Set directly instead of through pick_speaker(), so this run can follow
                    // another run of the same speaker. The empty word list means that no special
                    // line is planted.
                    previous = cast_.common_speaker;
                    player_run(previous, rng_.range(1, 4), {});
                    break;
                case RareSpeaker:
                    previous = cast_.rare_speaker;
                    player_run(previous, rng_.range(1, 3), {});
                    break;
                default:
                    system_line();
                    break;
                }
                continue;
            }
            // One draw picks the next block: 13 percent dialog, 0.3 percent a system line, the
            // rest a run by a player.
            const double r = rng_.unit();
            if (r < 0.13) {
                dialog_run();
                // After a dialog even the last speaker may start again.
                previous = -1;
            } else if (r < 0.133) {
                system_line();
            } else {
                previous = pick_speaker(previous);
                player_run(previous, rng_.range(1, 6), {});
            }
        }
        // Saved for write_combat(), which resets minute_ and spreads the fights over the same
        // stretch of time.
        last_minute_ = minute_;
    }

    // Moves the clock before a line is stamped. Time only goes forward or stands still, which
    // keeps the stamps and said_ in ascending order.
    void advance()
    {
        if (rng_.chance(step_chance_)) {
            minute_ += 1;
            // Now and then a pause: zero to three minutes on top of the one already added.
            if (rng_.chance(0.05))
                minute_ += static_cast<int>(rng_.below(4));
            // Holds the clock at 23:59. All lines after that carry the same stamp, so a log does
            // not run into the next day.
            minute_ = std::min(minute_, 1439);
        }
    }

    int pick_speaker(int previous)
    {
        // The owner talks most: the log is written from their seat.
        for (int attempt = 0; attempt < 4; ++attempt) {
            // The two numbers beyond the list both stand for the owner. With four talkers the draw
            // is out of six, and three of those are the owner: their own entry and the two extra
            // ones.
            const std::size_t k = rng_.below(talkers_.size() + 2);
            const int who = k < talkers_.size() ? talkers_[k] : job_.owner;
            if (who != previous)
                return who;
        }
        // After four draws that all hit the previous speaker, anyone will do, even that speaker
        // again. The limit is needed because a log whose only talker is the owner has nobody else
        // to find.
        return talkers_[rng_.below(talkers_.size())];
    }

    // Starts a chat line: stamp, account in brackets, character name, colon. The clock moves
    // first, so minute_ holds the stamped value while the rest of the line is written;
    // foreign_speech() relies on that.
    void line_head(int speaker, std::string_view account)
    {
        std::string& o = out_.chat;
        advance();
        append_time(o, minute_);
        o += '[';
        o += account;
        o += "] ";
        o += person(speaker).name;
        o += ": ";
    }

    // Writes `length` consecutive lines by one speaker on one channel. When `special` is not
    // empty, exactly one of them is taken from it. `length` must be at least 1, because the
    // position of the special line is drawn below it.
    void player_run(int speaker, int length, Words special)
    {
        std::string& o = out_.chat;
        const std::size_t channel_roll = rng_.below(100);
        // The thresholds add up to 55 percent Talk, 25 Party, 8 Tell, 7 Whisper and 5 Shout. A
        // roll of 83 is a Tell.
        const Channel channel = channel_roll < 55   ? Channel::Talk
                                : channel_roll < 80 ? Channel::Party
                                : channel_roll < 88 ? Channel::Tell
                                : channel_roll < 95 ? Channel::Whisper
                                                    : Channel::Shout;
        // -1 matches no line index, so a run without special lines does not plant one.
        const int special_at =
            special.empty() ? -1 : static_cast<int>(rng_.below(static_cast<std::size_t>(length)));
        for (int i = 0; i < length; ++i) {
            line_head(speaker, person(speaker).account);
            o += channel_text(channel);
            if (i == special_at) {
                // Goes straight to fill() and past message(), which could replace the text with a
                // bare emote or put markup into it. The planted term therefore stays whole.
                fill(o, rng_.pick(special), speaker);
            } else if ((channel == Channel::Talk || channel == Channel::Party) &&
                       rng_.chance(0.03)) {
                foreign_speech(speaker);
            } else {
                message(channel, speaker);
            }
            o += CRLF;
        }
    }

    // Appends the text of one line, without line end. The pool depends on the channel: Shout has
    // its own, Tell and Whisper use TELL seven times out of ten, and everything else comes from
    // TALK.
    void message(Channel channel, int speaker)
    {
        std::string& o = out_.chat;
        const Words pool =
            channel == Channel::Shout ? Words(SHOUT)
            : (channel == Channel::Tell || channel == Channel::Whisper) && rng_.chance(0.7)
                ? Words(TELL)
                : Words(TALK);
        const std::string_view text = rng_.pick(pool);
        // One draw decides the form: below 0.05 an emote alone, with the chosen text dropped;
        // below 0.09 an emote before the text; below 0.26 colour; below 0.42 italics; otherwise
        // plain text.
        const double r = rng_.unit();
        if (r < 0.05) {
            o += '*';
            o += rng_.pick(Words(EMOTES));
            o += '*';
        } else if (r < 0.09) {
            o += '*';
            o += rng_.pick(Words(EMOTES));
            o += "* ";
            fill(o, text, speaker);
        } else if (r < 0.42) {
            // Players colour and slant whole messages or single words; about a third of the
            // messages carry markup, so nearly every log has some.
            const std::size_t start = o.size();
            // Slots are filled before the markup goes in, so mark_word() sees the final words,
            // including inserted names and places.
            fill(o, text, speaker);
            const bool colour = r < 0.26;
            const std::string open = colour
                                         ? "<color=" + std::string(rng_.pick(Words(COLORS))) + ">"
                                         : std::string("<i>");
            const std::string_view close = colour ? "</color>" : "</i>";
            // Half of the marked-up messages are wrapped as a whole, the others get the tags
            // around a single word.
            if (rng_.chance(0.5)) {
                o.insert(start, open);
                o += close;
            } else {
                mark_word(o, start, open, close);
            }
        } else {
            fill(o, text, speaker);
        }
    }

    // Wraps one word of the message that begins at `start` in markup (the first one when the
    // message has a single word).
    void mark_word(std::string& o, std::size_t start, std::string_view open, std::string_view close)
    {
        // A word starts at the first character or after a space, and punctuation stays attached:
        // in "Das war knapp." the third word is "knapp.". Working on bytes is fine for UTF-8,
        // since no byte of a multi-byte character equals a space.
        std::vector<std::size_t> word_starts;
        for (std::size_t i = start; i < o.size(); ++i)
            if (o[i] != ' ' && (i == start || o[i - 1] == ' '))
                word_starts.push_back(i);
        if (word_starts.empty())
            return;
        const std::size_t begin = word_starts[rng_.below(word_starts.size())];
        // The last word has no space after it and ends with the string.
        std::size_t end = o.find(' ', begin);
        if (end == std::string::npos)
            end = o.size();
        // The closing tag goes in first. Inserting at `begin` shifts everything behind it, so the
        // other order would make `end` point too far left.
        o.insert(end, close);
        o.insert(begin, open);
    }

    // Speech in a language the listener may not know: the chat shows sounds, the combat log
    // records the translation under the same minute and speaker.
    void foreign_speech(int speaker)
    {
        std::string& o = out_.chat;
        // One index picks both the syllables here and the language name in the combat log.
        const std::size_t language = rng_.below(std::size(LANGUAGES));
        const Words syllables = SYLLABLES[language];
        const int words = rng_.range(2, 6);
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                o += ' ';
            // Remembers where the word begins, so that its first letter can be capitalised once
            // the syllables are in place.
            const std::size_t start = o.size();
            const int parts = rng_.range(1, 3);
            for (int p = 0; p < parts; ++p) {
                // An apostrophe goes only between two syllables, so a word neither starts nor ends
                // with one.
                if (p > 0 && rng_.chance(0.15))
                    o += '\'';
                o += rng_.pick(syllables);
            }
            // Only the first word gets a capital. `parts` is at least 1, so there is a character
            // at `start`, and the range test leaves anything but a to z alone.
            if (w == 0 && o[start] >= 'a' && o[start] <= 'z')
                o[start] = static_cast<char>(o[start] - 'a' + 'A');
        }
        o += rng_.chance(0.5) ? "." : "!";
        // line_head() has already moved the clock for this line, so minute_ is the stamp shown in
        // the chat and the translation will carry the same one.
        said_.push_back({minute_, speaker, language, rng_.below(std::size(TRANSLATED))});
    }

    // Writes a conversation of two to ten lines between one NPC and the owner. The NPC opens it
    // and says about three quarters of the rest. The lines of both stand under the owner's
    // account; only the name after it changes.
    void dialog_run()
    {
        std::string& o = out_.chat;
        const std::string_view npc = rng_.pick(Words(NPCS));
        const std::string_view account = person(job_.owner).account;
        const int length = rng_.range(2, 10);
        for (int i = 0; i < length; ++i) {
            const bool npc_speaks = i == 0 || rng_.chance(0.75);
            advance();
            append_time(o, minute_);
            o += '[';
            o += account;
            o += "] ";
            // Both branches must have the same type. Converting the name to a view avoids a
            // temporary string.
            o += npc_speaks ? npc : std::string_view(person(job_.owner).name);
            o += ": [Dialog] ";
            fill(o, rng_.pick(npc_speaks ? Words(NPC_LINES) : Words(DIALOG_OPTIONS)), job_.owner);
            o += CRLF;
        }
    }

    // One time in five this is a bare line end that leaves the clock alone. Otherwise it is a
    // stamp followed directly by the text, with no account, name or channel, which sets it apart
    // from a chat line.
    void system_line()
    {
        std::string& o = out_.chat;
        if (rng_.chance(0.2)) {
            o += CRLF;  // an empty line
            return;
        }
        advance();
        append_time(o, minute_);
        fill(o, rng_.pick(Words(SYSTEM_LINES)), job_.owner);
        o += CRLF;
    }

    // Copies `text` to the end of `o` and replaces its slots, each exactly three bytes long:
    // brace, letter, brace. Only `text` is scanned, so inserted words are not expanded again.
    // `speaker` is needed for {n}, so that people do not address themselves.
    void fill(std::string& o, std::string_view text, int speaker)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The length test comes before the look at the closing brace, so a lone brace near the
            // end does not read past the text. Anything that is not a complete slot is copied
            // literally.
            if (text[i] != '{' || i + 2 >= text.size() || text[i + 2] != '}') {
                o += text[i];
                continue;
            }
            switch (text[i + 1]) {
            case 'n':
                o += person(other_than(speaker)).first;
                break;
            case 'p':
                o += rng_.pick(Words(PLACES));
                break;
            case 'i':
                o += rng_.pick(Words(ITEMS));
                break;
            case 'm':
                o += rng_.pick(Words(MONSTERS));
                break;
            default:
                // Serves {k} and any other letter without a case. The number is 2 to 12, so "{k}0
                // Gold" with a 7 becomes "70 Gold", and the sums in such texts run from 20 to 120.
                append_number(o, rng_.range(2, 12));
                break;
            }
            // Skips the letter and the closing brace; the loop's own increment steps past the
            // opening one.
            i += 2;
        }
    }

    // Picks whom {n} names. If the owner is alone, their own name is returned, even when they are
    // the speaker.
    int other_than(int speaker)
    {
        if (present_.size() < 2)
            return present_.front();
        // Draws until someone else comes up. This ends only if present_ holds an index other than
        // `speaker`, so the job's circle must not consist of repeats of the owner.
        for (;;) {
            const int who = present_[rng_.below(present_.size())];
            if (who != speaker)
                return who;
        }
    }

    // ---- combat ----

    void write_combat()
    {
        std::string& o = out_.combat;
        o.clear();
        // A day without combat gets an empty log, and then its foreign phrases have no translation
        // either.
        if (job_.combat_bytes == 0)
            return;
        o.reserve(job_.combat_bytes + 4096);

        // The party fights: the owner and up to three companions.
        fighters_.assign(1, job_.owner);
        // Goes through the circle in order and takes each companion with a chance of 0.6, until
        // the party has four members. The owner is in it from the start, so fighters_ is not
        // empty.
        for (std::size_t i = 0; i < job_.circle.size() && fighters_.size() < 4; ++i)
            if (rng_.chance(0.6))
                fighters_.push_back(job_.circle[i]);

        const std::size_t expected_lines = std::max<std::size_t>(4, job_.combat_bytes / 85);
        // Goes back to the start of the chat session, so that both logs run over the same time.
        minute_ = first_minute_;
        // Spreads the expected lines, at about 85 bytes each, over the minutes the chat took. For
        // 42500 bytes and a chat from minute 1000 to 1250 that is 251 / 500, about one step every
        // two lines. Short logs are capped at one step per line.
        step_chance_ = std::min(1.0, static_cast<double>(last_minute_ - first_minute_ + 1) /
                                         static_cast<double>(expected_lines));
        next_said_ = 0;
        // Ends because encounter() writes at least its initiative lines and the kill, even when it
        // plays no round.
        while (o.size() < job_.combat_bytes)
            encounter();
        // Whatever was said after the last fight still gets its translation.
        while (next_said_ < said_.size()) {
            // Moves the clock to the next pending phrase. flush_translations() then takes at least
            // that one, so the loop makes progress on each pass.
            minute_ = std::max(minute_, said_[next_said_].minute);
            flush_translations();
        }
    }

    // Starts a combat line and opens its colour tag; the caller has to append the closing tag and
    // the line end.
    void combat_head(std::string_view color)
    {
        std::string& o = out_.combat;
        advance();
        // Comes after the clock has moved and before the new stamp. What is pending was said after
        // the previous line's minute and no later than this one, so the stamps in the log do not
        // go backwards.
        flush_translations();
        append_time(o, minute_);
        o += "<color=";
        o += color;
        o += '>';
    }

    // Writes the translation of every phrase said up to the current minute, each under the minute
    // it was spoken. It can stop at the first later phrase because said_ is in order of time;
    // next_said_ remembers the place, so no phrase is written twice.
    void flush_translations()
    {
        std::string& o = out_.combat;
        while (next_said_ < said_.size() && said_[next_said_].minute <= minute_) {
            const Said& s = said_[next_said_++];
            append_time(o, s.minute);
            o += "<color=#bfbfbf>";
            o += person(s.speaker).name;
            o += " Translated: ";
            o += LANGUAGES[s.language];
            o += ' ';
            o += TRANSLATED[s.phrase];
            o += "</color>";
            o += CRLF;
        }
    }

    // Writes the sum in full, such as "(14 + 5 = 19)". The plus sign is fixed, so the bonus should
    // not be negative.
    void roll(int d20, int bonus)
    {
        std::string& o = out_.combat;
        o += '(';
        append_number(o, d20);
        o += " + ";
        append_number(o, bonus);
        o += " = ";
        append_number(o, d20 + bonus);
        o += ')';
    }

    // Writes one fight against one foe: an initiative line per fighter, some rounds of spells and
    // attacks, then the kill. No hit points are counted; the foe dies when the rounds are over,
    // whatever damage was done.
    void encounter()
    {
        std::string& o = out_.combat;
        const std::string_view foe = rng_.pick(Words(FOES));
        const int foe_bonus = rng_.range(1, 8);
        const int foe_ac = rng_.range(12, 22);

        // The rolls are only shown. The rounds below go through fighters_ in its own order, not by
        // initiative.
        for (const int f : fighters_) {
            combat_head("#bfbfbf");
            o += person(f).name;
            o += " : Initiative Roll : ";
            const int d = rng_.range(1, 20);
            const int b = rng_.range(0, 6);
            // The total stands before its parts: 12 and 5 give "17 : (12 + 5 = 17)".
            append_number(o, d + b);
            o += " : ";
            roll(d, b);
            o += "</color>";
            o += CRLF;
        }

        const int rounds = rng_.range(2, 8);
        // No new round starts once the log is 2048 bytes past its target, which keeps a long fight
        // from overshooting far. The kill line is still written, so the fight has an end.
        for (int r = 0; r < rounds && o.size() < job_.combat_bytes + 2048; ++r) {
            for (const int f : fighters_) {
                const std::string_view name = person(f).name;
                if (rng_.chance(0.2)) {
                    combat_head("#c0a0ff");
                    o += name;
                    o += " casts ";
                    o += rng_.pick(Words(SPELLS));
                    o += "</color>";
                    o += CRLF;
                    combat_head("#a0c0ff");
                    o += foe;
                    o += " : ";
                    o += rng_.pick(Words(SAVES));
                    const int d = rng_.range(1, 20);
                    const int dc = rng_.range(12, 20);
                    // The foe makes the saving throw, with the same bonus it attacks with. A total
                    // equal to the DC succeeds.
                    o += d + foe_bonus >= dc ? " : *success* : " : " : *failure* : ";
                    roll(d, foe_bonus);
                    // Takes back the bracket that roll() closed, so the DC fits inside it: "(14 +
                    // 5 = 19 vs. DC: 18)".
                    o.pop_back();
                    o += " vs. DC: ";
                    append_number(o, dc);
                    o += ")</color>";
                    o += CRLF;
                    // Casting takes the place of this fighter's attack for the round.
                    continue;
                }
                // The fighter's bonus is drawn anew for each attack, while the foe's armour class
                // stays the same for the whole fight.
                attack(name, foe, rng_.range(3, 12), foe_ac);
            }
            // After all fighters have acted, the foe attacks one of them at random, against an
            // armour class drawn for this attack alone.
            attack(foe, person(fighters_[rng_.below(fighters_.size())]).name, foe_bonus,
                   rng_.range(14, 24));
        }
        combat_head("#ff6060");
        o += person(fighters_[rng_.below(fighters_.size())]).name;
        o += " killed ";
        o += foe;
        o += "</color>";
        o += CRLF;
    }

    // Writes the attack line and, after a hit, a damage line. Both call combat_head(), so the
    // clock may move between them and translations may come in between.
    void attack(std::string_view attacker, std::string_view target, int bonus, int ac)
    {
        std::string& o = out_.combat;
        const int d = rng_.range(1, 20);
        // A 20 hits and a 1 misses whatever the numbers say. Otherwise the total has to reach the
        // armour class: 11 + 5 hits 16, but 10 + 5 does not.
        const bool hit = d == 20 || (d > 1 && d + bonus >= ac);
        combat_head("#ffa0a0");
        o += attacker;
        o += " attacks ";
        o += target;
        o += d == 20 ? " : *critical hit* : " : hit ? " : *hit* : " : " : *miss* : ";
        roll(d, bonus);
        o += "</color>";
        o += CRLF;
        if (!hit)
            return;
        // A critical hit doubles the physical part only. A roll of 7 becomes 14, and with 4 extra
        // fire damage the line reads "18 (14 Physical 4 Fire)".
        const int physical = rng_.range(1, 12) * (d == 20 ? 2 : 1);
        // 0 means no extra damage, and then the type is left out as well.
        const int extra = rng_.chance(0.3) ? rng_.range(1, 6) : 0;
        combat_head("#ffd080");
        o += attacker;
        o += " damages ";
        o += target;
        o += ": ";
        append_number(o, physical + extra);
        o += " (";
        append_number(o, physical);
        o += " Physical";
        if (extra > 0) {
            o += ' ';
            append_number(o, extra);
            o += ' ';
            o += rng_.pick(Words(DAMAGE_TYPES));
        }
        o += ")</color>";
        o += CRLF;
    }

    const DayJob& job_;
    const Cast& cast_;
    DayLogs& out_;
    Rng rng_;

    std::vector<int> present_;  // owner and circle: who may be named or addressed
    std::vector<int> talkers_;  // who may start speaking on their own
    std::vector<int> fighters_;
    // Filled in order of time by foreign_speech() and read by flush_translations(). It does not
    // change during the combat pass.
    std::vector<Said> said_;
    // Index of the first phrase that has no translation yet.
    std::size_t next_said_ = 0;
    // The clock, in minutes since midnight. Both passes use it, one after the other.
    int minute_ = 0;
    int first_minute_ = 0;
    int last_minute_ = 0;
    // The chance that advance() moves the clock for a line; each pass sets its own value before it
    // writes.
    double step_chance_ = 1.0;
};

// Searches for `term` at every position, ignoring the case of A to Z only. Bytes of umlauts and
// other non-ASCII letters must match exactly, so an upper-case and a lower-case umlaut count as
// different. An empty term is found in any text.
bool contains_folded(std::string_view text, std::string_view term)
{
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (term.size() > text.size())
        return false;
    for (std::size_t i = 0; i + term.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < term.size() && lower(text[i + k]) == lower(term[k]))
            ++k;
        if (k == term.size())
            return true;
    }
    return false;
}

}  // namespace

// Draws a full name that is not in `taken` and adds it there, so passing the same list to each
// call keeps the names unique. Once all 860 combinations are taken the loop has nothing left to
// find. The account is not set here.
Person make_character(Rng& rng, std::vector<std::string>& taken)
{
    for (;;) {
        // The same draw chooses both tables: 0 to 6 western, 7 and 8 Polish, 9 Greek.
        const std::size_t group = rng.below(10);
        const Words first = group < 7   ? Words(WEST_FIRST)
                            : group < 9 ? Words(POLISH_FIRST)
                                        : Words(GREEK_FIRST);
        const Words last = group < 7   ? Words(WEST_LAST)
                           : group < 9 ? Words(POLISH_LAST)
                                       : Words(GREEK_LAST);
        Person p;
        p.first = rng.pick(first);
        p.name = p.first + ' ' + std::string(rng.pick(last));
        // Only full names have to differ, so two characters may share a first name, and {n} then
        // fits both.
        if (std::find(taken.begin(), taken.end(), p.name) != taken.end())
            continue;
        taken.push_back(p.name);
        return p;
    }
}

// Gives a different account for each index. The first 30 use the table as it stands; after that
// the table starts over with a number: index 30 is the first entry with a 2, index 65 the sixth
// entry with a 3.
std::string account_name(std::size_t i)
{
    std::string name(ACCOUNTS[i % std::size(ACCOUNTS)]);
    if (i >= std::size(ACCOUNTS))
        name += std::to_string(i / std::size(ACCOUNTS) + 1);
    return name;
}

// The fields are full name, first name and account. The account is not in ACCOUNTS, so
// account_name() does not hand it out; vocabulary_problems() repeats it in its own list and has to
// follow a change here.
Person common_speaker_person()
{
    return {std::string(COMMON_SPEAKER), std::string(COMMON_SPEAKER_SEARCH), "Felsenherz"};
}

// Like the common speaker, with an account outside ACCOUNTS that vocabulary_problems() lists as
// well.
Person rare_speaker_person()
{
    return {std::string(RARE_SPEAKER), "Yrsa", "Nordlicht"};
}

// Replaces what `out.chat` and `out.combat` held before, since both passes clear their string
// first.
void write_day(const DayJob& job, const Cast& cast, DayLogs& out)
{
    DayWriter(job, cast, out).run();
}

std::string notes_text()
{
    return std::string(NOTES);
}

// Returns the entries that break the rules of the tables; an empty result means they all hold. An
// entry that breaks several rules, or contains several terms, is listed once for each.
std::vector<std::string> vocabulary_problems()
{
    const std::string_view terms[] = {ABSENT_TERM,      RARE_TERM,   COMMON_TERM,
                                      "Yrsa",           "Morgenrot", COMMON_SPEAKER_SEARCH,
                                      SPEAKER_ONLY_TERM};
    std::vector<std::string> problems;
    // `allowed` is the one term a list exists to carry.
    auto check = [&](Words words, std::string_view allowed) {
        for (const std::string_view w : words) {
            // Ordinary lists have no allowed term and pass this test from the start. For the
            // others some term must be found, and `allowed` has to be one of `terms`: otherwise it
            // is never looked for and every entry is reported.
            bool carries = allowed.empty();
            for (const std::string_view t : terms) {
                if (t == allowed)
                    carries = carries || contains_folded(w, t);
                else if (contains_folded(w, t))
                    problems.emplace_back(w);
            }
            if (!carries)
                problems.emplace_back(w);
            // A slot glued to a letter could join a filled-in word with its neighbours.
            for (std::size_t i = w.find('{'); i != std::string_view::npos; i = w.find('{', i + 1)) {
                // Bytes from 0x80 up belong to multi-byte UTF-8 characters such as umlauts and
                // count as letters here. The cast is needed because char may be signed.
                auto letter = [](char c) {
                    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           static_cast<unsigned char>(c) >= 0x80;
                };
                // i + 3 is the byte right after the slot. "{k}0 Gold" passes, since a digit is no
                // letter, while "{p}er" would be reported.
                if ((i > 0 && letter(w[i - 1])) || (i + 3 < w.size() && letter(w[i + 3])))
                    problems.emplace_back(w);
            }
        }
    };
    // A table is checked only if it is named here or below, so a new one has to be added.
    for (const Words list :
         {Words(WEST_FIRST),   Words(WEST_LAST),      Words(GREEK_FIRST),  Words(GREEK_LAST),
          Words(POLISH_FIRST), Words(POLISH_LAST),    Words(ACCOUNTS),     Words(NPCS),
          Words(TALK),         Words(SHOUT),          Words(TELL),         Words(EMOTES),
          Words(PLACES),       Words(ITEMS),          Words(MONSTERS),     Words(COLORS),
          Words(NPC_LINES),    Words(DIALOG_OPTIONS), Words(SYSTEM_LINES), Words(LANGUAGES),
          Words(TRANSLATED),   Words(FOES),           Words(SPELLS),       Words(DAMAGE_TYPES),
          Words(SAVES)})
        check(list, {});
    // The notes text and the accounts of the two special speakers are in no table, so they are
    // gathered here for the same check.
    const std::string_view notes[] = {NOTES, "Felsenherz", "Nordlicht"};
    check(Words(notes), {});
    check(Words(COMMON_LINES), COMMON_TERM);
    check(Words(RARE_LINES), RARE_TERM);
    // Syllables are joined at random, so a term could arise across their borders without being in
    // any single one. That is why the letters are checked here instead of the terms.
    for (const Words syllables : SYLLABLES)
        for (const std::string_view s : syllables)
            if (s.find_first_of("bcgqwyzBCGQWYZ") != std::string_view::npos)
                problems.emplace_back(s);
    return problems;
}

}  // namespace qm::genlogs
