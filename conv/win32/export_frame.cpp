// The two exports and the file frame around the converters: the input is read
// whole into one block and closed, then the output is created, converted into
// and closed, and only then is the block freed.
#define TVPARSE_API
#include "tvparse.h"

#include <cstddef>
#include <cstdint>

#include "win32_owners.h"
#include "../core/classify.h"
#include "../core/qif.h"
#include "win32_seam.h"

namespace tv {
namespace {

HRESULT FromLastError() { return HResultFromWin32(::GetLastError()); }

struct InputBuffer {
  UniqueHeapBlock data;
  DWORD size = 0;
};

HRESULT LoadInputFile(LPCWSTR path, InputBuffer* input) {
  UniqueFile file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return FromLastError();
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size)) return FromLastError();
  if ((static_cast<ULONGLONG>(size.QuadPart) >> 32) != 0) return kEOutOfMemory;
  const DWORD bytes = static_cast<DWORD>(size.QuadPart);
  // Declared after the file, so on a failed read the block is freed first and
  // the file closed after it, both after the error was taken.
  UniqueHeapBlock block(::HeapAlloc(::GetProcessHeap(), 0, bytes));
  if (!block) return kEOutOfMemory;
  DWORD read = 0;
  if (!::ReadFile(file.Get(), block.Get(), bytes, &read, nullptr)) return FromLastError();
  // A file that delivers fewer bytes than its size changed under us: its bytes
  // are not the file that was sized, and converting them could pass a cut
  // statement off as complete.
  if (read != bytes) return HResultFromWin32(ERROR_HANDLE_EOF);
  file.Reset();
  input->data = static_cast<UniqueHeapBlock&&>(block);
  input->size = bytes;
  return S_OK;
}

HRESULT CreateOutputFile(LPCWSTR path, UniqueFile* output) {
  output->Reset(::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  return output->Valid() ? S_OK : FromLastError();
}

// The input is closed before the output is created, so both paths may name
// the same file: it is read whole, closed, truncated and rewritten.
template <class Convert>
HRESULT RunExport(LPCWSTR inputPath, LPCWSTR outputPath, Convert convert) {
  InputBuffer input;
  HRESULT hr = LoadInputFile(inputPath, &input);
  if (FAILED(hr)) return hr;
  UniqueFile output;
  hr = CreateOutputFile(outputPath, &output);
  if (FAILED(hr)) return hr;
  FileSink sink(output.Get());
  ProcessHeap heap;
  hr = convert(static_cast<const std::uint8_t*>(input.data.Get()), input.size, sink, heap);
  output.Reset();  // before the block goes, on every path
  return hr;
}

}  // namespace
}  // namespace tv

extern "C" HRESULT WINAPI OFX1ToXML(LPCWSTR inputPath, LPCWSTR outputPath) {
  return tv::RunExport(inputPath, outputPath,
                       [](const std::uint8_t* data, DWORD size, tv::FileSink& out, tv::ProcessHeap& heap) {
                         return tv::ConvertOfx(data, size, out, heap);
                       });
}

extern "C" HRESULT WINAPI QIFToXML(LPCWSTR inputPath, LPCWSTR outputPath) {
  return tv::RunExport(inputPath, outputPath,
                       [](const std::uint8_t* data, DWORD size, tv::FileSink& out, tv::ProcessHeap&) {
                         return tv::ConvertQif(data, size, out);
                       });
}
