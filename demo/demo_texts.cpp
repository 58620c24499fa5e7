/* The demo host's own texts (see demo_texts.h): one row a text, English beside German, written
 * here in UTF-8 and turned into the host's code page once, when first asked for in it. */
#include "demo/demo_texts.h"

#include <string>

#include "platform/codepage/codepage.h"

namespace {

struct TextRow {
    DemoText id;                       /* the row's place in the table */
    const char *texts[DEMO_LANGUAGES]; /* English, German */
};

/* In DemoText order. Lengths that matter (in characters): the menu's labels with their digit, its
 * moving line and its help line fit the menu's 26 columns; the labels of the start mode and the
 * list order fit 11 columns after their digit, their values 12 positions. */
constexpr TextRow text_rows[] = {
    {TEXT_STATUS, /* %lu station, %ld language, %d fallback, %d code page, %s store */
     {" Directory lookups demo | station %lu | language %ld, fallback %d | CP%d | %s",
      " Verzeichnissuche-Demo | Arbeitsplatz %lu | Sprache %ld, Ersatz %d | CP%d | %s"}},
    {TEXT_CODEPAGE_UNSHOWN, /* %d code page */
     {" Terminal cannot show all of CP%d: use a UTF-8 locale |",
      " Terminal zeigt CP%d nicht ganz: UTF-8-Locale nutzen |"}},
    {TEXT_MENU_TITLE, {"< Demo host >", "< Demo-Host >"}},
    {TEXT_MENU_LOCATIONS, {"Location lookup", "Standort suchen"}},
    {TEXT_MENU_DOCTORS, {"Doctor lookup", "Arzt suchen"}},
    {TEXT_MENU_AREAS, {"Area lookup", "Gebiet suchen"}},
    {TEXT_MENU_NEW_LOCATION, {"New location", "Neuer Standort"}},
    {TEXT_MENU_NEW_DOCTOR, {"New doctor", "Neuer Arzt"}},
    {TEXT_MENU_START_MODE, {"Start mode", "Startmodus"}},
    {TEXT_MENU_QUIT, {"Quit", "Beenden"}},
    {TEXT_MODE_REMEMBERED, {"0 remembered", "0 gemerkt"}},
    {TEXT_MODE_FIRST_PAGE, {"1 first page", "1 Anfang"}},
    {TEXT_MENU_ORDER, {"List order", "Sortierung"}},
    {TEXT_ORDER_CODE, {"0 code", "0 Kennung"}},
    {TEXT_ORDER_NAME, {"1 name", "1 Name"}},
    {TEXT_ORDER_MIXED, {"mixed", "gemischt"}},
    {TEXT_MENU_MOVE, {"Up/Down/Tab: move", "Pfeile/Tab: wählen"}},
    {TEXT_MENU_PROMPT, {"1-8/Enter: call  Esc: quit", "1-8/Enter: Start Esc: Ende"}},
    {TEXT_RESULTS_PAGE, /* %s export, %d page, %d pages */
     {"< %s (page %d of %d) >", "< %s (Seite %d von %d) >"}},
    {TEXT_RESULTS_BACK, {" Back ", " Zurück "}},
    {TEXT_PROMPT_ONE_PAGE, {"Enter or Esc: back to the menu", "Enter oder Esc: zurück zum Menü"}},
    {TEXT_PROMPT_FIRST_PAGE,
     {"PgDn: next page  Enter or Esc: back", "PgDn: nächste Seite  Enter/Esc: zurück"}},
    {TEXT_PROMPT_MIDDLE_PAGE,
     {"PgDn/PgUp: page  Enter or Esc: back", "PgDn/PgUp: Seite  Enter/Esc: zurück"}},
    {TEXT_PROMPT_LAST_PAGE,
     {"PgUp: previous page  Enter or Esc: back", "PgUp: vorige Seite  Enter/Esc: zurück"}},
    {TEXT_LOOKUP_RETURNED, /* %s export, %ld start mode, %u result */
     {"%s (start mode %ld) returned %u", "%s (Startmodus %ld) ergab %u"}},
    {TEXT_FORM_RETURNED, /* %s export, %u result */
     {"%s returned %u", "%s ergab %u"}},
    {TEXT_RECORD_BYTES, /* %s record, %d bytes */
     {"%s, %d bytes:", "%s, %d Bytes:"}},
    {TEXT_NOTHING_CHOSEN,
     {"Nothing chosen: no record returned.", "Nichts gewählt: kein Datensatz zurückgegeben."}},
    {TEXT_NOTHING_CREATED,
     {"Nothing created: no record returned.", "Nichts angelegt: kein Datensatz zurückgegeben."}},
    {TEXT_REMEMBERED_FOR, /* %lu station */
     {"Remembered for station %lu:", "Gemerkt für Arbeitsplatz %lu:"}},
    {TEXT_NONE_REMEMBERED, {"(none)", "(nichts)"}},
    {TEXT_NO_REPORTS, {"Failure reports posted: none", "Gemeldete Fehlerberichte: keine"}},
    {TEXT_REPORTS, /* %ld reports */
     {"Failure reports posted: %ld", "Gemeldete Fehlerberichte: %ld"}},
    {TEXT_REPORT_HEAD, /* %08lX failure code, %u kind, %s source, %s sender */
     {"  code 0x%08lX  kind %u  source %s  sender %s",
      "  Code 0x%08lX  Art %u  Quelle %s  Absender %s"}},
    {TEXT_REPORT_TEXT, /* %s text */
     {"  text %s", "  Text %s"}},
    {TEXT_BLANK_SOURCE, {"(blank)", "(leer)"}},
    {TEXT_NO_SENDER, {"(none)", "(keiner)"}},
    {TEXT_NO_REPORT_TEXT, {"(none)", "(keiner)"}},
    {TEXT_ACTIVE, {"active", "aktiv"}},
    {TEXT_INACTIVE, {"inactive", "inaktiv"}},
    {TEXT_ALL_ZERO, {"(all zero)", "(alles null)"}},
    {TEXT_STORE_UNAVAILABLE, /* %s reason */
     {"The store is unavailable: %s", "Der Speicher ist nicht erreichbar: %s"}},
    {TEXT_STORE_FAILED, /* %ld status, %s reason */
     {"The store failed (status %ld): %s", "Der Speicher hat versagt (Status %ld): %s"}},
    {TEXT_REMEMBERED_UNAVAILABLE, {"(store unavailable)", "(Speicher nicht erreichbar)"}},
    {TEXT_REMEMBERED_UNREADABLE, /* %ld status */
     {"(cannot be read: status %ld)", "(nicht lesbar: Status %ld)"}},
    {TEXT_ORDER_UNKNOWN, {"unknown", "unbekannt"}},
    {TEXT_STORE_UNAVAILABLE_NOTICE, {" Store unavailable |", " Speicher nicht erreichbar |"}},
    {TEXT_STORE_FAILING_NOTICE, {" Store failing |", " Speicher gestört |"}},
    {TEXT_CREATED_UNKNOWN,
     {"Perhaps created: whether the record was stored is unknown.",
      "Vielleicht angelegt: ob der Datensatz gespeichert wurde, ist unbekannt."}},
    {TEXT_WRITE_UNCONFIRMED, /* %s the store's words */
     {"Stored, not yet confirmed by the standby: %s",
      "Gespeichert, vom Standby noch nicht bestätigt: %s"}},
    {TEXT_WRITE_UNKNOWN, /* %s the store's words */
     {"Whether a write was stored is unknown: %s",
      "Ob ein Schreibvorgang gespeichert wurde, ist unbekannt: %s"}},
    {TEXT_UNCONFIRMED_NOTICE, {" Standby has not confirmed |", " Standby hat nicht bestätigt |"}},
    {TEXT_UNKNOWN_NOTICE, {" Write outcome unknown |", " Schreibergebnis unbekannt |"}},
};

constexpr bool rows_in_order(void)
{
    for (int i = 0; i < TEXT_COUNT; ++i)
        if (text_rows[i].id != i)
            return false;
    return true;
}
static_assert(sizeof text_rows / sizeof text_rows[0] == TEXT_COUNT, "one row for every text");
static_assert(rows_in_order(), "rows in DemoText order");

DemoLanguage current = DEMO_ENGLISH;

/* The texts in the code page, each made from text_rows when it is first asked for after the code
 * page was set (a run asks for a few of them). */
struct Converted {
    CodePage page;                                 /* the host's code page */
    std::string texts[TEXT_COUNT][DEMO_LANGUAGES]; /* text_rows in it, where made */
    bool made[TEXT_COUNT][DEMO_LANGUAGES] = {};
};

/* Every text made again in converted->page when it is next asked for; a character that the page
 * lacks becomes '?' (every code page the demo takes has the German letters, which a test
 * checks). */
void convert(Converted *converted)
{
    for (auto &row : converted->made)
        for (bool &made : row)
            made = false;
}

Converted &converted(void)
{
    static Converted *made = [] {
        Converted *fresh = new Converted;
        std::string ignored; /* without conversion: ASCII alone */
        codepage_load(CODEPAGE_DEFAULT, &fresh->page, &ignored);
        return fresh;
    }();
    return *made;
}

bool has_texts(int32_t language) { return language == 1 || language == 2; }

} // namespace

DemoLanguage demo_language_for(int32_t language, int32_t fallback_language)
{
    int32_t chosen = has_texts(language)            ? language
                     : has_texts(fallback_language) ? fallback_language
                                                    : 1;
    return chosen == 2 ? DEMO_GERMAN : DEMO_ENGLISH;
}

void demo_texts_use(DemoLanguage language)
{
    current = language == DEMO_GERMAN ? DEMO_GERMAN : DEMO_ENGLISH;
}

DemoLanguage demo_texts_language(void) { return current; }

const char *demo_text(DemoText text)
{
    if (text < 0 || text >= TEXT_COUNT)
        return "";
    Converted &c = converted();
    if (!c.made[text][current]) {
        c.texts[text][current] = demo_text_in_codepage(c.page, text_rows[text].texts[current]);
        c.made[text][current] = true;
    }
    return c.texts[text][current].c_str();
}

const char *demo_text_source(DemoText text, DemoLanguage language)
{
    if (text < 0 || text >= TEXT_COUNT || language < 0 || language >= DEMO_LANGUAGES)
        return "";
    return text_rows[text].texts[language];
}

bool demo_texts_use_codepage(int32_t number, std::string *why)
{
    CodePage page;
    if (!codepage_load(number, &page, why))
        return false;
    converted().page = page;
    convert(&converted());
    return true;
}

const CodePage &demo_codepage(void) { return converted().page; }

std::string demo_text_in_codepage(const CodePage &page, const std::string &text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        int byte = codepage_byte(page, codepage_next_utf8(text, &at));
        out += byte >= 0 ? (char)byte : '?';
    }
    return out;
}

std::string demo_text_to_utf8(const std::string &bytes)
{
    std::string out;
    for (char c : bytes) {
        unsigned char byte = (unsigned char)c;
        codepage_append_utf8(&out, codepage_printable(demo_codepage(), byte)
                                       ? codepage_char(demo_codepage(), byte)
                                       : U'?');
    }
    return out;
}
