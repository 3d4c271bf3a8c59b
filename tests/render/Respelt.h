// Our own SVG and PDF files spelt the way another cairo spells the same drawing: what a file
// written on another release must still check against.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace respelt {

// Rewrites SVG and PDF text into a different spelling of the same drawing. The SVG path is a chain
// of text replacements ending in an extra wrapping group. The PDF path sorts objects by whether
// they hold a stream, packs the rest into one compressed object, and then writes a cross-reference
// stream from the byte offsets noted while the output grew. Both compressed parts of the PDF go
// through the same zlib helper.
inline std::string Deflate(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    // On entry size is the room in out; on return it is the length actually written, which the
    // resize below trims to.
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    out.resize(size);
    return out;
}

// Style properties as presentation attributes with "rgb(100%, 0%, 0%)", every id renamed,
// and the whole drawing inside one more group.
inline std::string RespeltSvg(std::string svg) {
    std::string out;
    std::regex style("style=\"([^\"]*)\"");
    auto begin = std::sregex_iterator(svg.begin(), svg.end(), style);
    size_t last = 0;
    for (auto match = begin; match != std::sregex_iterator(); ++match) {
        // Text between matches is copied as it stands; last marks where the previous match ended.
        out += svg.substr(last, static_cast<size_t>(match->position()) - last);
        std::string declarations = (*match)[1], attributes;
        size_t at = 0;
        while (at < declarations.size()) {
            // The last declaration may lack a semicolon: find then gives npos, which min turns
            // into the end of the text.
            size_t end = std::min(declarations.find(';', at), declarations.size());
            std::string declaration = declarations.substr(at, end - at);
            size_t colon = declaration.find(':');
            // A piece without a colon, such as a blank after the last semicolon, yields no
            // attribute.
            if (colon != std::string::npos) {
                std::string key = declaration.substr(0, colon),
                            value = declaration.substr(colon + 1);
                key.erase(0, key.find_first_not_of(' '));
                value = std::regex_replace(value, std::regex(","), ", ");
                attributes += (attributes.empty() ? "" : " ") + key + "=\"" + value + "\"";
            }
            at = end + 1;
        }
        out += attributes;
        last = static_cast<size_t>(match->position() + match->length());
    }
    out += svg.substr(last);
    // The pattern matches the name wherever it occurs, so definitions and references change
    // together: glyph0-1 becomes glyph-0-1x.
    out = std::regex_replace(out, std::regex("glyph([0-9]+)-([0-9]+)"), "glyph-$1-$2x");
    out = std::regex_replace(out, std::regex("\"surface([0-9]+)\""), "\"surface$1$1\"");
    out = std::regex_replace(out, std::regex("clip([0-9]+)"), "clip-$1-7");
    size_t first = out.find("<g id=\"surface");
    size_t end = out.rfind("</svg>");
    if (first != std::string::npos && end != std::string::npos) {
        // The closing tag goes in first, because inserting at the earlier position would shift
        // end.
        out.insert(end, "</g>\n");
        out.insert(first, "<g>\n");
    }
    return out;
}

// A PDF as a PDF 1.5 writer with object streams lays it out: every object that is not a
// stream moved into one compressed object stream, the cross-reference table and trailer
// replaced by a cross-reference stream, the producer and the font subsets' tags renamed.
inline std::string WithObjectStreams(const std::string& pdf) {
    std::regex object("(\\d+) 0 obj\\s*([\\s\\S]*?)\\s*endobj");
    struct TObject {
        int Number;
        std::string Body;
    };
    // Stream objects cannot be put inside an object stream, so any body containing the word
    // "stream" stays a top-level object.
    std::vector<TObject> streams, packed;
    int largest = 0;
    for (auto match = std::sregex_iterator(pdf.begin(), pdf.end(), object);
         match != std::sregex_iterator(); ++match) {
        TObject found{std::stoi((*match)[1]), (*match)[2]};
        largest = std::max(largest, found.Number);
        (found.Body.find("stream") != std::string::npos ? streams : packed).push_back(found);
    }
    // The old trailer is dropped, so its two references are kept for the cross-reference stream's
    // dictionary. Objects keep their numbers, so these stay valid.
    std::smatch root, info;
    std::regex_search(pdf, root, std::regex("/Root (\\d+) 0 R"));
    std::regex_search(pdf, info, std::regex("/Info (\\d+) 0 R"));
    const int objectStream = largest + 1, crossReference = largest + 2;

    // Another writer's name and its own subset tags.
    for (TObject& found : packed) {
        found.Body =
            std::regex_replace(found.Body, std::regex("/Producer \\((?:[^()]|\\([^()]*\\))*\\)"),
                               "/Producer (cairo 1.99.0 (https://cairographics.org))");
        // Renaming has to come before the offsets are measured below, since a new producer can
        // change a body's length.
        found.Body = std::regex_replace(found.Body, std::regex("/([A-Z]{6})\\+"), "/QWERTY+");
    }
    std::string header, bodies;
    for (const TObject& found : packed) {
        // Offsets count from the first body, not from the header. Objects 3 and 5, with a 10-byte
        // body for 3, give "3 0 5 11 ": the newline adds one, and /First is 9.
        header += std::to_string(found.Number) + " " + std::to_string(bodies.size()) + " ";
        bodies += found.Body + "\n";
    }
    std::string data = Deflate(header + bodies);

    std::string out = "%PDF-1.5\n%\xB5\xED\xAE\xFB\n";
    std::map<int, std::string> entries; // type, field 2, field 3 as bytes
    // Seven bytes, high byte first, matching /W [1 4 2] below: entry(1, 258, 0) is 1, 0 0 1 2, 0
    // 0.
    auto entry = [](int type, uint32_t second, uint16_t third) {
        return std::string{static_cast<char>(type),         static_cast<char>(second >> 24),
                           static_cast<char>(second >> 16), static_cast<char>(second >> 8),
                           static_cast<char>(second),       static_cast<char>(third >> 8),
                           static_cast<char>(third)};
    };
    for (const TObject& found : streams) {
        // The offset is taken before the object is appended, so it points at its number.
        entries[found.Number] = entry(1, static_cast<uint32_t>(out.size()), 0);
        out += std::to_string(found.Number) + " 0 obj\n" + found.Body + "\nendobj\n";
    }
    // Type 2 names the containing object stream and the index in it, so k must follow the header's
    // order.
    for (size_t k = 0; k < packed.size(); ++k)
        entries[packed[k].Number] =
            entry(2, static_cast<uint32_t>(objectStream), static_cast<uint16_t>(k));
    entries[objectStream] = entry(1, static_cast<uint32_t>(out.size()), 0);
    out += std::to_string(objectStream) + " 0 obj\n<< /Type /ObjStm /N " +
           std::to_string(packed.size()) + " /First " + std::to_string(header.size()) +
           " /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
    size_t crossReferenceAt = out.size();
    // The cross-reference stream lists itself too, so its entry must exist before the table is
    // built.
    entries[crossReference] = entry(1, static_cast<uint32_t>(crossReferenceAt), 0);
    std::string table = entry(0, 0, 65535);
    // Rows are found by position, so a number no object uses still needs a row, written as free.
    // With a largest number of 9 there are 12 rows, 0 to 11, and /Size is 12.
    for (int k = 1; k <= crossReference; ++k)
        table += entries.count(k) ? entries[k] : entry(0, 0, 0);
    std::string compressed = Deflate(table);
    out += std::to_string(crossReference) + " 0 obj\n<< /Type /XRef /Size " +
           std::to_string(crossReference + 1) + " /W [1 4 2] /Root " + root[1].str() +
           " 0 R /Info " + info[1].str() + " 0 R /Filter /FlateDecode /Length " +
           std::to_string(compressed.size()) + " >>\nstream\n" + compressed +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(crossReferenceAt) + "\n%%EOF\n";
    return out;
}

} // namespace respelt
