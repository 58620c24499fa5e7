/* The demo host's own texts (its menu, status line and results, and the lines that the headless
 * mode prints of a result), in English and German. They follow the user's language as the forms
 * do: the user's language when it is one of the two, else the host's fallback language when that
 * is, else English. The forms' and lookups' own texts come from the library and its screen files,
 * not from here.
 *
 * Texts with printf conversions say so in their comment in demo_texts.cpp; both languages of a
 * text take the same conversions in the same order. German is written with its umlauts and ß:
 * demo_text answers in the host's code page (850 until demo_texts_use_codepage sets another), as
 * the screen files and the records are, so that the screen library shows them as they are. */
#ifndef DEMO_DEMO_TEXTS_H
#define DEMO_DEMO_TEXTS_H

#include <stdint.h>

#include <string>

struct CodePage;

enum DemoLanguage {
    DEMO_ENGLISH = 0,
    DEMO_GERMAN = 1,
    DEMO_LANGUAGES,
};

enum DemoText {
    TEXT_STATUS,           /* the status line: station, language, fallback, code page, store */
    TEXT_CODEPAGE_UNSHOWN, /* before it where the terminal cannot show the code page */
    TEXT_MENU_TITLE,
    TEXT_MENU_LOCATIONS, /* the menu items' labels, after their digit */
    TEXT_MENU_DOCTORS,
    TEXT_MENU_AREAS,
    TEXT_MENU_NEW_LOCATION,
    TEXT_MENU_NEW_DOCTOR,
    TEXT_MENU_START_MODE,
    TEXT_MENU_QUIT,
    TEXT_MODE_REMEMBERED, /* the start mode's value: 0 */
    TEXT_MODE_FIRST_PAGE, /* any other */
    TEXT_MENU_ORDER,      /* the lookups' display order: its label */
    TEXT_ORDER_CODE,      /* its values: both lookups in code order */
    TEXT_ORDER_NAME,      /* both in name order */
    TEXT_ORDER_MIXED,     /* one in each */
    TEXT_MENU_MOVE,       /* the menu's line on moving */
    TEXT_MENU_PROMPT,     /* the menu's help line */
    TEXT_RESULTS_PAGE,    /* the results' title: export, page, pages */
    TEXT_RESULTS_BACK,    /* the results' one field */
    TEXT_PROMPT_ONE_PAGE, /* the results' help line, by where the page is */
    TEXT_PROMPT_FIRST_PAGE,
    TEXT_PROMPT_MIDDLE_PAGE,
    TEXT_PROMPT_LAST_PAGE,
    TEXT_LOOKUP_RETURNED, /* export, start mode, result */
    TEXT_FORM_RETURNED,   /* export, result */
    TEXT_RECORD_BYTES,    /* record name, its size */
    TEXT_NOTHING_CHOSEN,
    TEXT_NOTHING_CREATED,
    TEXT_REMEMBERED_FOR, /* station */
    TEXT_NONE_REMEMBERED,
    TEXT_NO_REPORTS,
    TEXT_REPORTS,     /* how many */
    TEXT_REPORT_HEAD, /* failure code, kind, source id, sender id */
    TEXT_REPORT_TEXT, /* the report's text */
    TEXT_BLANK_SOURCE,
    TEXT_NO_SENDER,
    TEXT_NO_REPORT_TEXT,
    TEXT_ACTIVE, /* what bit 0 of a flags word says */
    TEXT_INACTIVE,
    TEXT_ALL_ZERO,          /* uninterpreted bytes that are all zero */
    TEXT_STORE_UNAVAILABLE, /* the results' line of a store that cannot be reached: its reason */
    TEXT_STORE_FAILED,      /* of a store that failed otherwise: status, reason */
    TEXT_REMEMBERED_UNAVAILABLE,   /* a remembered entry that the store could not be asked for */
    TEXT_REMEMBERED_UNREADABLE,    /* one that it failed to read: status */
    TEXT_ORDER_UNKNOWN,            /* the list order's value when the settings cannot be read */
    TEXT_STORE_UNAVAILABLE_NOTICE, /* first on the status line while the store cannot be reached */
    TEXT_STORE_FAILING_NOTICE,     /* while it fails otherwise */
    TEXT_CREATED_UNKNOWN,          /* a form's save whose COMMIT had an unknown outcome */
    TEXT_WRITE_UNCONFIRMED,        /* the results' line of a write the standby did not confirm */
    TEXT_WRITE_UNKNOWN,            /* of a write of unknown outcome: the store's words */
    TEXT_UNCONFIRMED_NOTICE,       /* first on the status line after an unconfirmed write */
    TEXT_UNKNOWN_NOTICE,           /* after a write of unknown outcome */
    TEXT_COUNT,
};

/* The language of the demo's texts for a user's and a fallback language number. */
DemoLanguage demo_language_for(int32_t language, int32_t fallback_language);

/* Sets the language that demo_text answers in (English until it is set). */
void demo_texts_use(DemoLanguage language);
DemoLanguage demo_texts_language(void);

/* A text in the language set, in the code page; never null. */
const char *demo_text(DemoText text);

/* A text as written in the table (UTF-8), for tests. */
const char *demo_text_source(DemoText text, DemoLanguage language);

/* Makes `number` the code page of demo_text. Returns false, with why, for a code page that cannot
 * be loaded; the texts then stay as they were. */
bool demo_texts_use_codepage(int32_t number, std::string *why);

/* The code page that demo_text answers in. */
const CodePage &demo_codepage(void);

/* A UTF-8 text (a file name, say) in a code page, '?' for a character the page lacks. */
std::string demo_text_in_codepage(const CodePage &page, const std::string &text);

/* Text in the demo's code page as UTF-8 for standard output, '?' for a byte without a printable
 * character. */
std::string demo_text_to_utf8(const std::string &bytes);

#endif
