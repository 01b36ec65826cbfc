#pragma once

namespace zel {

class CPlatformClipboard;
class CString;

// Plain text to and from the session's clipboard; main thread only, no state kept.

// out becomes the clipboard's text, or empty when it holds none. The first text flavour
// (UTF-16, UTF-8 or plain) of the first item that has one decides. out keeps its width for
// UTF-16 text until a character needs 32 bits.
void getClipboardText(CString& out);
// The same rule applied to a given clipboard store.
void readClipboardText(const CPlatformClipboard& clipboard, CString& out);

// The clipboard then holds the text as one UTF-8 item. Code points that UTF-8 cannot carry
// (surrogates, above 0x10FFFF) are dropped.
void setClipboardText(const CString& text);

} // namespace zel
