// Content-stream bytes to a content list, over qpdf's tokenizer. Every item keeps the exact
// bytes it was read from.
#include "edit/content_parse.h"

#include "core/atoms.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <set>

namespace qbhost::edit {

using namespace qbapi;

namespace {

using TT = QPDFTokenizer;

// W and W* are listed so that a clip inside a path does not end it, but they never start a path.
const std::set<std::string> kPathBuild = {"m", "l", "c", "v", "y", "h", "re", "W", "W*"};
const std::set<std::string> kPathPaint = {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n"};
// Operators that change neither the graphics nor the text state. Tf counts as neutral: no
// text can be shown without choosing a font first, so a later text object never inherits it.
const std::set<std::string> kNeutral = {"BX", "EX", "d0", "d1", "Td", "TD", "Tm", "T*", "Tj",
                                        "TJ", "'",  "\"", "BT", "ET", "MP", "DP", "Tf"};

// Gives q or Q for save and restore, 0 for a neutral operator, and c for any operator that changes
// graphics or text state.
char traceOf(const std::string& op) {
    if (op == "q")
        return 'q';
    if (op == "Q")
        return 'Q';
    return kNeutral.count(op) ? 0 : 'c';
}

class Parser {
public:
    // The buffer only points at the caller's bytes, so bytes must outlive the parser.
    Parser(const std::string& bytes, QPDFObjectHandle resources)
        : bytes_(bytes), resources_(std::move(resources)) {
        // The buffer only points at the caller's bytes, which outlive the parser: no copy.
        auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
        buffer_ = std::make_shared<Buffer>(data, bytes.size());
        input_ = std::make_shared<BufferInputSource>("page content", buffer_.get());
        // allowEOF makes the end of input arrive as a tt_eof token. includeIgnorable returns
        // spaces and comments as tokens, so each statement's start offset is taken after the
        // whitespace before it.
        tokenizer_.allowEOF();
        tokenizer_.includeIgnorable();
    }

    ContentPtr run() {
        auto top = std::make_shared<ContentList>();
        stack_.push_back(top.get());
        for (;;) {
            // The offset is read before the token, so it marks where that token begins.
            size_t start = offset();
            TT::Token token = tokenizer_.readToken(input_, "content", true);
            TT::token_type_e type = token.getType();
            if (type == TT::tt_eof)
                break;
            if (type == TT::tt_space || type == TT::tt_comment)
                continue;
            // A statement starts at its first operand, or at the operator when there is none.
            if (statementStart_ == kNone)
                statementStart_ = start;
            if (type != TT::tt_word) {
                // Only the first operand (a sequence's tag) and the last (an XObject's name)
                // are ever read.
                if (operandCount_++ == 0)
                    firstOperand_ = token;
                lastOperand_ = std::move(token);
                continue;
            }
            op(token.getValue());
            // An operator ends the statement, so the operand counters and start are reset for the
            // next one.
            operandCount_ = 0;
            statementStart_ = kNone;
        }
        finish();
        return top;
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    size_t offset() const { return static_cast<size_t>(input_->tell()); }
    std::string slice(size_t from) const { return bytes_.substr(from, offset() - from); }
    ContentList& current() { return *stack_.back(); }

    void op(const std::string& name) {
        char trace = traceOf(name);
        // Inside a text object, every operator is collected until ET, and only its trace is kept,
        // so the element's bytes run from BT to ET.
        if (inText_) {
            if (trace)
                elementTrace_ += trace;
            if (name == "ET")
                endElement(PDEType::Text);
            return;
        }
        if (inPath_) {
            if (kPathBuild.count(name)) {
                // Clip operators add c to the element's trace.
                if (name[0] == 'W')
                    elementTrace_ += 'c'; // a clip outlives the path
                return;
            }
            if (kPathPaint.count(name))
                return endElement(PDEType::Path);
            // An operator that neither builds nor paints ends the path as an element, and is then
            // handled below as a fresh statement.
            endElement(PDEType::Path); // a path never painted: keep it, read on
        }
        // For example, "10 10 m 20 20 l S": m begins the element at the offset of the first "10",
        // l continues it, and S ends it, so the Path element spans the whole text.
        if (kPathBuild.count(name) && name[0] != 'W') {
            beginElement();
            inPath_ = true;
        } else if (name == "BT") {
            beginElement();
            inText_ = true;
        } else if (name == "BI") {
            inlineImage();
        } else if (name == "Do") {
            addElement(xobjectType(), statementStart_);
        } else if (name == "sh") {
            addElement(PDEType::Shading, statementStart_);
        } else if (name == "MP" || name == "DP") {
            addElement(PDEType::Place, statementStart_);
        } else if (name == "BMC" || name == "BDC") {
            beginContainer();
        } else if (name == "EMC" && stack_.size() > 1) {
            stack_.pop_back();
            pendingClose_.back()->closed = true;
            pendingClose_.pop_back();
        } else {
            // Everything else, such as q, Q, cm, colour or gs, becomes a raw item holding its
            // exact bytes and its own trace character.
            addState(slice(statementStart_), trace);
        }
    }

    void beginElement() {
        elementStart_ = statementStart_;
        elementTrace_.clear();
    }

    void endElement(PDEType type) {
        inText_ = inPath_ = false;
        addElement(type, elementStart_);
    }

    void addElement(PDEType type, size_t from) {
        Item item;
        // Takes the trace gathered for this element, then clears it, so the next element starts
        // with an empty trace.
        item.element = std::make_shared<SourceElement>(type, slice(from), elementTrace_);
        elementTrace_.clear();
        current().items.push_back(std::move(item));
    }

    void addState(std::string raw, char trace) {
        Item item;
        item.raw = std::move(raw);
        if (trace)
            item.trace += trace;
        current().items.push_back(std::move(item));
    }

    void beginContainer() {
        auto container = std::make_shared<Container>();
        container->sourceOpen = slice(statementStart_);
        container->closed = false;
        // The tag is the first operand without its slash; a sequence whose first operand is not a
        // name keeps no tag.
        if (operandCount_ > 0 && firstOperand_.getType() == TT::tt_name) {
            container->tagName = firstOperand_.getValue().substr(1);
            container->tag = AtomFromString(container->tagName.c_str());
        }
        Item item;
        item.element = container;
        current().items.push_back(std::move(item));
        // From here on, items go into the container's own list until the matching EMC pops it;
        // pendingClose_ runs in step with stack_.
        ContentList* inner = container->content.get();
        stack_.push_back(inner);
        pendingClose_.push_back(container.get());
    }

    // BI, then key/value operands up to ID, the data, EI: one element.
    void inlineImage() {
        // The element starts at BI's statement; if ID never comes, it takes everything up to the
        // end of the input.
        size_t from = statementStart_;
        for (;;) {
            TT::Token token = tokenizer_.readToken(input_, "content", true);
            if (token.getType() == TT::tt_eof)
                break;
            if (token.getType() == TT::tt_word && token.getValue() == "ID") {
                // After ID, qpdf reads the image data as one token; the next token that is not
                // space or comment, EI, ends the element.
                tokenizer_.expectInlineImage(input_);
                tokenizer_.readToken(input_, "content", true); // the data
                TT::Token end;
                do {
                    end = tokenizer_.readToken(input_, "content", true);
                } while (end.getType() == TT::tt_space || end.getType() == TT::tt_comment);
                break;
            }
        }
        addElement(PDEType::InlineImage, from);
    }

    // Image is reported only when the last operand names an XObject whose Subtype is /Image;
    // anything that cannot be resolved counts as Form.
    PDEType xobjectType() {
        if (operandCount_ == 0 || lastOperand_.getType() != TT::tt_name ||
            !resources_.isDictionary())
            return PDEType::Form;
        QPDFObjectHandle xobjects = resources_.getKey("/XObject");
        if (!xobjects.isDictionary())
            return PDEType::Form;
        QPDFObjectHandle x = xobjects.getKey(lastOperand_.getValue());
        QPDFObjectHandle dict = x.isStream() ? x.getDict() : x;
        if (dict.isDictionary() && dict.getKey("/Subtype").isNameAndEquals("/Image"))
            return PDEType::Image;
        return PDEType::Form;
    }

    void finish() {
        // An unfinished text object or path is still kept as an element; for example, content
        // ending in "BT /F1 12 Tf" yields a Text element.
        if (inText_ || inPath_)
            endElement(inText_ ? PDEType::Text : PDEType::Path);
        // Operands left over at the end are kept as a raw item with no trace.
        if (statementStart_ != kNone)
            addState(slice(statementStart_), 0); // operands without an operator
        // Sequences that reached their EMC are closed; the ones still open stay so.
        while (stack_.size() > 1)
            stack_.pop_back();
    }

    // Only a reference: the caller's string must stay alive for the whole run.
    const std::string& bytes_;
    QPDFObjectHandle resources_;
    std::shared_ptr<Buffer> buffer_;
    std::shared_ptr<InputSource> input_;
    QPDFTokenizer tokenizer_;
    // Points into lists owned by the top list and by the containers' shared pointers; index 0 is
    // always the top list.
    std::vector<ContentList*> stack_;
    std::vector<Container*> pendingClose_;
    size_t operandCount_ = 0;
    // firstOperand_ supplies a BDC or BMC tag, and lastOperand_ supplies the XObject name for Do.
    TT::Token firstOperand_, lastOperand_;
    size_t statementStart_ = kNone;
    size_t elementStart_ = 0;
    StateTrace elementTrace_;
    bool inText_ = false;
    bool inPath_ = false;
};

} // namespace

ContentPtr ParseContent(const std::string& bytes, QPDFObjectHandle resources) {
    // The temporary parser lives until run returns, which covers every use of bytes and of the
    // buffer that points at them.
    return Parser(bytes, std::move(resources)).run();
}

} // namespace qbhost::edit
