/* The records that an import has read and checked, kept until it writes them: the import reads
 * its whole input before it opens the write transaction, so that no other workstation waits for
 * a slow source (a pipe, a script that writes as it goes), only for the write itself.
 *
 * The records (each with the line it started on) stay in memory up to SPOOL_MEMORY_BYTES; past
 * that they go on to a file of their own in the folder of a file that the caller names (the
 * store's: its disk has room for the records, as it must for the store they go into, where a
 * temporary folder may be small or in memory), or in the temporary folder (TMPDIR, else /tmp)
 * for a store that is no file. The file has no name (O_TMPFILE; where the file system has none,
 * its name is removed as soon as it is made), so it goes with the process however that ends,
 * SIGKILL included, and nothing of it is ever left. It takes 8 bytes and a record's size a
 * record: 381 bytes a doctor, 48 a location.
 *
 * States: filling (add) -> read back (rewind, then next, as often as the caller rewinds). */
#ifndef TOOLS_DIRTOOL_IMPORT_SPOOL_H
#define TOOLS_DIRTOOL_IMPORT_SPOOL_H

#include <stddef.h>

#include <string>
#include <vector>

constexpr size_t SPOOL_MEMORY_BYTES = 16 << 20; /* of records kept in memory, before the file */

class ImportSpool {
public:
    /* For records of record_size bytes, kept past the memory beside the file `beside` (its
     * folder), or in the temporary folder when it is "". */
    ImportSpool(size_t record_size, const std::string &beside);
    ~ImportSpool();
    ImportSpool(const ImportSpool &) = delete;
    ImportSpool &operator=(const ImportSpool &) = delete;

    /* Keeps the record (record_size bytes) that started on line. false with the reason: the
     * file could not be made or written (a full disk). */
    bool add(long line, const unsigned char *record, std::string *error);

    /* Reads back from the first record on. false with the reason. */
    bool rewind(std::string *error);

    /* The next record read back: 1 with its line and its bytes (valid until the next call), 0
     * after the last, -1 with the reason when the file cannot be read. */
    int next(long *line, const unsigned char **record, std::string *error);

    /* Records kept. */
    size_t count() const { return count_; }

private:
    bool spill(std::string *error);
    bool flush(std::string *error);
    std::string failure(const char *doing, int error_number) const;

    size_t entry_;                     /* bytes of a kept record: its line, then the record */
    std::string folder_;               /* where the file goes */
    std::string base_;                 /* its name's start where it must have one for a moment */
    std::string shown_;                /* the folder as the messages name it */
    std::vector<unsigned char> bytes_; /* the records in memory; once in the file, its buffer */
    int fd_ = -1;                      /* the file, or -1 while all is in memory */
    bool writing_ = true;              /* filling: bytes_ holds records not yet in the file */
    size_t count_ = 0;                 /* records kept */
    size_t read_ = 0;                  /* records read back since rewind */
    size_t buffered_ = 0;              /* of bytes_, read from the file and not yet handed out */
    size_t at_ = 0;                    /* in bytes_, of the next record to hand out */
};

#endif
