// Content lists back to content-stream bytes, and the once-only q ... Q wrap of old content.
#include "edit/content_write.h"

#include <algorithm>
#include <cstdio>

namespace qbhost::edit {

using namespace qbapi;

void AppendFixed(std::string& out, ASFixed value) {
    int64_t v = value;
    if (v < 0) {
        out += '-';
        v = -v;
    }
    // Four decimals, rounded: enough for 1/65536 steps on a page.
    int64_t scaled = (v * 10000 + 32768) / 65536;
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(scaled / 10000));
    out += text;
    int64_t frac = scaled % 10000;
    if (frac != 0) {
        std::snprintf(text, sizeof text, ".%04lld", static_cast<long long>(frac));
        std::string f = text;
        while (f.back() == '0')
            f.pop_back();
        out += f;
    }
}

void AppendName(std::string& out, const std::string& name) {
    static const std::string delimiters = "()<>[]{}/%#";
    out += '/';
    for (unsigned char c : name) {
        if (c > 32 && c < 127 && delimiters.find(static_cast<char>(c)) == std::string::npos) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "#%02X", c);
            out += hex;
        }
    }
}

void WriteList(const ContentList& list, std::string& out, ResourceNamer& names) {
    for (const Item& item : list.items) {
        if (item.element) {
            item.element->write(out, names);
        } else {
            out += item.raw;
            out += '\n';
        }
    }
}

void Container::write(std::string& out, ResourceNamer& names) const {
    if (!sourceOpen.empty()) {
        out += sourceOpen;
    } else {
        AppendName(out, tagName);
        QPDFObjectHandle props = properties; // qpdf's readers are not const
        if (props.isDictionary()) {
            out += ' ';
            if (isInline)
                out += props.unparse();
            else
                AppendName(out, names.nameFor("/Properties", props));
            out += " BDC";
        } else {
            out += " BMC";
        }
    }
    out += '\n';
    WriteList(*content, out, names);
    if (closed)
        out += "EMC\n";
}

namespace {

struct Scan {
    int depth = 0;
    int minDepth = 0;
    bool changed = false;

    void apply(const StateTrace& trace) {
        for (char c : trace) {
            if (c == 'q') {
                ++depth;
            } else if (c == 'Q') {
                --depth;
                minDepth = std::min(minDepth, depth);
            } else if (depth <= 0) {
                changed = true;
            }
        }
    }
    void list(const ContentList& content) {
        for (const Item& item : content.items)
            this->item(item);
    }
    void item(const Item& item) {
        if (!item.element) {
            apply(item.trace);
        } else if (auto* container = dynamic_cast<const Container*>(item.element.get())) {
            list(*container->content);
        } else if (item.element->fromSource()) {
            apply(item.element->trace());
        }
    }
};

// A sequence the page left open gets its EMC once something is written after it.
void closeOpenTail(ContentList& list) {
    for (auto it = list.items.rbegin(); it != list.items.rend(); ++it) {
        auto* container = dynamic_cast<Container*>(it->element.get());
        if (container == nullptr || container->closed)
            return;
        container->closed = true;
        closeOpenTail(*container->content);
        return;
    }
}

bool isOld(const Item& item) {
    return !item.element || item.element->fromSource();
}

// count items of the one-letter operator op, each on its own line as a reader would split them.
std::vector<Item> stateItems(char op, int count) {
    Item item;
    item.raw = std::string(1, op);
    item.trace = item.raw;
    return std::vector<Item>(static_cast<size_t>(count), item);
}

} // namespace

void PrepareCommit(ContentList& top) {
    auto lastOld = std::find_if(top.items.rbegin(), top.items.rend(), isOld);
    if (lastOld == top.items.rend() || lastOld == top.items.rbegin())
        return; // nothing old, or nothing new after the old content
    size_t end = static_cast<size_t>(top.items.rend() - lastOld); // one past the last old item

    Scan scan;
    for (size_t i = 0; i < end; ++i)
        scan.item(top.items[i]);
    if (auto* container = dynamic_cast<Container*>(top.items[end - 1].element.get());
        container && !container->closed) {
        container->closed = true;
        closeOpenTail(*container->content);
    }
    if (!scan.changed && scan.depth == 0 && scan.minDepth == 0)
        return;
    // Enough saves that the old content's restores never reach the page's own state, and
    // enough restores after it to come back to that state.
    int saves = 1 - scan.minDepth;
    int restores = saves + scan.depth;
    std::vector<Item> q = stateItems('q', saves), Q = stateItems('Q', restores);
    top.items.insert(top.items.begin() + static_cast<std::ptrdiff_t>(end), Q.begin(), Q.end());
    top.items.insert(top.items.begin(), q.begin(), q.end());
    top.changed();
}

} // namespace qbhost::edit
