/* The demo host's own texts (its menu, status line and results, and the lines that the headless
 * mode prints of a result), in English and German. They follow the user's language as the forms
 * do: the user's language when it is one of the two, else the host's fallback language when that
 * is, else English. The forms' and lookups' own texts come from the library and its screen files,
 * not from here.
 *
 * Texts with printf conversions say so in their comment in demo_texts.cpp; both languages of a
 * text take the same conversions in the same order. German is written in plain ASCII (ae, oe,
 * ue, ss), as the screen files are. */
#ifndef DEMO_DEMO_TEXTS_H
#define DEMO_DEMO_TEXTS_H

#include <stdint.h>

enum DemoLanguage {
    DEMO_ENGLISH = 0,
    DEMO_GERMAN = 1,
    DEMO_LANGUAGES,
};

enum DemoText {
    TEXT_STATUS,           /* the status line: station, language, fallback, store */
    TEXT_MENU_TITLE,
    TEXT_MENU_LOCATIONS,   /* the menu items' labels, after their digit */
    TEXT_MENU_DOCTORS,
    TEXT_MENU_AREAS,
    TEXT_MENU_NEW_LOCATION,
    TEXT_MENU_NEW_DOCTOR,
    TEXT_MENU_START_MODE,
    TEXT_MENU_QUIT,
    TEXT_MODE_REMEMBERED,  /* the start mode's value: 0 */
    TEXT_MODE_FIRST_PAGE,  /* any other */
    TEXT_MENU_ORDER,       /* the lookups' display order: its label */
    TEXT_ORDER_CODE,       /* its values: both lookups in code order */
    TEXT_ORDER_NAME,       /* both in name order */
    TEXT_ORDER_MIXED,      /* one in each */
    TEXT_MENU_MOVE,        /* the menu's line on moving */
    TEXT_MENU_PROMPT,      /* the menu's help line */
    TEXT_RESULTS_PAGE,     /* the results' title: export, page, pages */
    TEXT_RESULTS_BACK,     /* the results' one field */
    TEXT_PROMPT_ONE_PAGE,  /* the results' help line, by where the page is */
    TEXT_PROMPT_FIRST_PAGE,
    TEXT_PROMPT_MIDDLE_PAGE,
    TEXT_PROMPT_LAST_PAGE,
    TEXT_LOOKUP_RETURNED,  /* export, start mode, result */
    TEXT_FORM_RETURNED,    /* export, result */
    TEXT_RECORD_BYTES,     /* record name, its size */
    TEXT_NOTHING_CHOSEN,
    TEXT_NOTHING_CREATED,
    TEXT_REMEMBERED_FOR,   /* station */
    TEXT_NONE_REMEMBERED,
    TEXT_NO_REPORTS,
    TEXT_REPORTS,          /* how many */
    TEXT_REPORT_HEAD,      /* failure code, kind, source id, sender id */
    TEXT_REPORT_TEXT,      /* the report's text */
    TEXT_BLANK_SOURCE,
    TEXT_NO_SENDER,
    TEXT_NO_REPORT_TEXT,
    TEXT_ACTIVE,           /* what bit 0 of a flags word says */
    TEXT_INACTIVE,
    TEXT_ALL_ZERO,         /* uninterpreted bytes that are all zero */
    TEXT_COUNT,
};

/* The language of the demo's texts for a user's and a fallback language number. */
DemoLanguage demo_language_for(int32_t language, int32_t fallback_language);

/* Sets the language that demo_text answers in (English until it is set). */
void demo_texts_use(DemoLanguage language);
DemoLanguage demo_texts_language(void);

/* A text in the language set; never null. */
const char *demo_text(DemoText text);

#endif
