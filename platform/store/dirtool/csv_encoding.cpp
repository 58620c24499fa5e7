/* dirtool's CSV encodings (csv_encoding.h): the options, and each record's fields converted
 * between UTF-8 and the code page. */
#include "platform/store/dirtool/csv_encoding.h"

#include <stdlib.h>

namespace {

/* Takes "--name VALUE" or "--name=VALUE" at args[*i]; true when it was that option. */
bool take_option(std::vector<std::string> *args, size_t i, const std::string &name, std::string *value,
                 bool *missing)
{
    // A reference into the vector, so the value has to be copied out before the erase below
    // removes the element it names.
    std::string &arg = (*args)[i];
    // Comparing the "=" along with the name keeps a longer option that merely begins with the same
    // letters from matching.
    if (arg.compare(0, name.size() + 1, name + "=") == 0) {
        *value = arg.substr(name.size() + 1);
        args->erase(args->begin() + static_cast<long>(i));
        return true;
    }
    if (arg != name)
        return false;
    *missing = i + 1 >= args->size();
    if (!*missing)
        *value = (*args)[i + 1];
    // The end is capped for an option that stands last without a value: with one argument and i =
    // 0, min(2, 1) = 1, so only the name is erased.
    args->erase(args->begin() + static_cast<long>(i), args->begin() + static_cast<long>(std::min(i + 2, args->size())));
    return true;
}

// Prefix for an error message. With the header {"code", "name"}, field 1 gives "column name: ";
// field 2 lies past the header and gives an empty string, so the message goes without a column.
std::string column_of(const std::vector<std::string> &header, size_t field)
{
    return field < header.size() ? "column " + header[field] + ": " : std::string();
}

} // namespace

// Takes both options out of args wherever they stand, so the caller finds only its own arguments
// left. A repeated option overrides the earlier one. On failure args may already have lost some of
// its elements.
bool csv_encoding_options(std::vector<std::string> *args, CsvEncoding *encoding, std::string *problem)
{
    std::string name = "utf-8", codepage;
    bool codepage_given = false;
    // i moves on only past an argument that is not an option: take_option erases what it takes,
    // which brings the next argument to the same index.
    for (size_t i = 0; i < args->size();) {
        bool missing = false;
        std::string value;
        if (take_option(args, i, "--encoding", &value, &missing)) {
            name = value;
        } else if (take_option(args, i, "--codepage", &value, &missing)) {
            codepage = value;
            codepage_given = true;
        } else {
            ++i;
            continue;
        }
        // The empty test also catches "--codepage=", for which take_option reports nothing
        // missing.
        if (missing || value.empty()) {
            *problem = "--encoding and --codepage need a value";
            return false;
        }
    }
    if (name != "utf-8" && name != "raw") {
        *problem = "--encoding takes utf-8 or raw, not \"" + name + "\"";
        return false;
    }
    encoding->raw = name == "raw";
    if (encoding->raw && codepage_given) {
        *problem = "--codepage belongs to --encoding utf-8: raw CSV holds the stored bytes as they are";
        return false;
    }
    char *end = nullptr;
    long number = codepage_given ? strtol(codepage.c_str(), &end, 10) : static_cast<long>(CODEPAGE_DEFAULT);
    // strtol stops at the first character that is not a digit: "850x" leaves end at "x" and "abc"
    // leaves it at the start, and both are refused.
    if (codepage_given && (end == codepage.c_str() || *end != '\0' || !codepage_known(static_cast<int32_t>(number)))) {
        *problem = "--codepage takes 850 (the default), 437, 858 or 1252, not \"" + codepage + "\"";
        return false;
    }
    // Raw leaves encoding->page unloaded; the two converters below return before they would use
    // it.
    if (encoding->raw)
        return true;
    std::string why;
    if (!codepage_load(static_cast<int32_t>(number), &encoding->page, &why)) {
        *problem = why;
        return false;
    }
    return true;
}

// Converts the fields in place, one after another, so after a failure those before the bad one are
// already in the code page and the record must be dropped.
bool csv_encoding_read(const CsvEncoding &encoding, const std::vector<std::string> &header,
                       std::vector<std::string> *fields, std::string *error)
{
    if (encoding.raw)
        return true;
    std::string converted;
    for (size_t f = 0; f < fields->size(); ++f) {
        CodepageMiss miss;
        if (!codepage_from_utf8(encoding.page, (*fields)[f], &converted, &miss)) {
            *error = column_of(header, f) + codepage_miss_text(encoding.page, miss, true) +
                     (miss.ch == CODEPAGE_NO_CHAR ? " (--encoding raw reads the bytes as they are)" : "");
            return false;
        }
        (*fields)[f].swap(converted);
    }
    return true;
}

bool csv_encoding_write(const CsvEncoding &encoding, const std::vector<std::string> &header,
                        const char *key_column, std::vector<std::string> *fields, std::string *error)
{
    if (encoding.raw)
        return true;
    // The results are collected apart, so fields still holds the stored bytes when a failure has
    // to quote the key, and is left unchanged by one.
    std::vector<std::string> converted(fields->size());
    for (size_t f = 0; f < fields->size(); ++f) {
        CodepageMiss miss;
        if (!codepage_to_utf8(encoding.page, (*fields)[f], &converted[f], &miss)) {
            std::string key;
            for (size_t k = 0; k < header.size() && k < fields->size(); ++k)
                if (header[k] == key_column)
                    for (char c : (*fields)[k]) /* the key as far as it can be shown */
                        codepage_append_utf8(&key, codepage_printable(encoding.page, static_cast<unsigned char>(c))
                                                       ? codepage_char(encoding.page, static_cast<unsigned char>(c))
                                                       : U'?');
            *error = "the record with " + std::string(key_column) + " \"" + key + "\": " + column_of(header, f) +
                     codepage_miss_text(encoding.page, miss, false) + " (--encoding raw writes the bytes as they are)";
            return false;
        }
    }
    fields->swap(converted);
    return true;
}
