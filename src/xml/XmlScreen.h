// A lexical screen run over every text before it reaches the DOM component,
// so that both platforms refuse the same texts and no component ever sees a
// document type declaration (its entities could point at files or network
// resources, or expand without bound) or an absurd nesting depth.
#pragma once
#include <cstddef>
#include <string>

namespace wqim::xml {

// Deeper documents are refused before parsing.
constexpr std::size_t kMaxElementDepth = 256;

// False when the text is refused: a document type declaration; an unpaired
// surrogate or another character XML does not allow; an entity reference
// other than the five predefined ones or a character reference to a
// character XML does not allow; text, a second element or an unclosed
// construct outside the document element; elements nested deeper than
// kMaxElementDepth; a tag or processing instruction whose name is not an XML
// name, a start tag with an attribute twice or without a quoted value; an
// element or attribute name with a prefix ("p:name") that neither its element
// nor an enclosing one declares (xmlns:p), other than "xml"; "]]>" in
// character data; an XML declaration anywhere but at the very start or
// without a version; "--" inside a comment. True says nothing more than that
// the component may try.
bool screenDocument(const std::u16string& text);

// True when every character may appear in an XML document: no control
// characters other than tab and line ends, no unpaired surrogates, no
// U+FFFE or U+FFFF. Serialisers write the others as references that no
// conforming parser reads back.
bool isXmlText(const std::u16string& text);

// The text with each unpaired surrogate replaced by U+FFFD.
std::u16string withPairedSurrogates(const std::u16string& text);

// An XML name (colons allowed): what an element may be called.
bool isXmlName(const std::u16string& name);

} // namespace wqim::xml
