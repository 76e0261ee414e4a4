/* zvpicload: the picture import library. It reads picture files into packed pictures
 * (a whole BMP file image in one block) and keeps picture data small in label files.
 *
 * Entries (C linkage, loaded by name from the program folder):
 *   ImageLibCompress  (ordinal 1) data, length -> a new block in the compressed form
 *   ImageLibExpand    (ordinal 2) a block in the compressed form -> the original bytes
 *   ImageLibFree      (ordinal 3) releases a block that 1, 2 or 5 returned
 *   ImageLibCanImport (ordinal 4) format name, 1 -> non-zero when it can be imported
 *   ImageLibImport    (ordinal 5) format name, path, context, progress, status -> block
 *
 * The compressed form (stable; every reader of label files depends on it):
 *   offset  size  field
 *   0       8     the characters "ZLCWSF01"
 *   8       4     length of the original data, unsigned little-endian
 *   12      4     CRC-32 (zlib's) of the original data, unsigned little-endian
 *   16      ...   one zlib stream (RFC 1950, deflate) of the original data
 * Expansion refuses a form whose stream is damaged, ends early, goes on past the
 * stated length, has bytes after its end or does not match the CRC. Data of length 0
 * compresses to nothing (a null block of length 0).
 *
 * Import formats: "BMP" (also .dib), "TIF", "ICO", "JPG", "PNG". Pictures come back
 * as packed pictures of 1, 4, 8 (indexed, as stored in BMP files) or 24 bits (every
 * other source; an alpha channel is laid over white). Status: 0 success, 1 the file
 * could not be read, 2 the file is damaged or not of the format, 3 out of memory,
 * 4 a kind of picture the library does not read.
 */
#ifndef ZVPICLOAD_H
#define ZVPICLOAD_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*ZvPicProgress)(int percent, void* context);

int ImageLibCompress(const void* data, unsigned int length, void** out, unsigned int* outLength);
int ImageLibExpand(const void* data, unsigned int length, void** out, unsigned int* outLength);
void ImageLibFree(void* block);
int ImageLibCanImport(const char* format, int flags);
void* ImageLibImport(const char* format, const char* path, void* context, ZvPicProgress progress,
                     int* status);

#define ZVPIC_OK 0
#define ZVPIC_UNREADABLE 1
#define ZVPIC_DAMAGED 2
#define ZVPIC_NO_MEMORY 3
#define ZVPIC_UNSUPPORTED 4

/* The largest original the compressed form and the decoders accept (bytes). */
#define ZVPIC_MAX_BYTES (1024u * 1024u * 1024u)

#ifdef __cplusplus
}
#endif

#endif
