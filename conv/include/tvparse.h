/* tvparse.dll: bank statements (OFX 1.x, QIF) to XML.
 *
 * Both functions read the whole input file, create (or truncate) the output
 * file and convert into it. They return S_OK or a failure HRESULT; after a
 * failure the output file keeps whatever was written before it. The paths are
 * used as given (a relative path resolves against the caller's current
 * directory) and are neither kept nor freed.
 */
#ifndef TVPARSE_H
#define TVPARSE_H

#include <windows.h>

#ifndef TVPARSE_API
#define TVPARSE_API __declspec(dllimport)
#endif

/* Malformed input: QIF that breaks the line rules, an OFX header or body that
 * cannot be read, UTF-16 input with an odd byte count. */
#define CONV_E_BADFORMAT ((HRESULT)0x80040200L)

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinal 1. OFX 1.x to XML in the input's own encoding. Besides
 * CONV_E_BADFORMAT: E_UNEXPECTED for anything but whitespace after the
 * document, E_OUTOFMEMORY, or HRESULT_FROM_WIN32 of a failed file operation. */
TVPARSE_API HRESULT WINAPI OFX1ToXML(LPCWSTR inputPath, LPCWSTR outputPath);

/* Ordinal 2. QIF to XML (windows-1252). CONV_E_BADFORMAT, E_OUTOFMEMORY or
 * HRESULT_FROM_WIN32 of a failed file operation. */
TVPARSE_API HRESULT WINAPI QIFToXML(LPCWSTR inputPath, LPCWSTR outputPath);

typedef HRESULT(WINAPI* TVPARSE_CONVERT)(LPCWSTR inputPath, LPCWSTR outputPath);

#ifdef __cplusplus
}
#endif

#endif /* TVPARSE_H */
