// The small application framework the updater is written on: the application object, forms with
// their create and show events, string lists, and the framework's exception classes.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace qbupdate {

// Errors raised by the updater's helper routines and the framework; the text is shown as is.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Decimal text to int as the framework converts it; raises EConvertError otherwise.
int StrToInt(const std::string& text);

class TComponent {
public:
    virtual ~TComponent() = default;
};

class TStringList {
public:
    void Add(std::string text) { items_.push_back(std::move(text)); }
    void Clear() { items_.clear(); }
    std::size_t Count() const { return items_.size(); }
    const std::string& operator[](std::size_t index) const { return items_.at(index); }
    std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
    std::vector<std::string>::const_iterator end() const { return items_.end(); }

private:
    std::vector<std::string> items_;
};

class TForm : public TComponent {
public:
    std::string Caption = "Form1";
    int ClientWidth = 0;
    int ClientHeight = 0;

    virtual void FormCreate() {}
    virtual void FormShow() {}
};

class TApplication {
public:
    std::string Title;

    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    // Creates and shows the form. An error escaping its events is shown in a message box with
    // the error text and ends the program with exit code 1; otherwise the exit code is 0.
    int Run(TForm& form);

private:
    bool terminated_ = false;
};

} // namespace qbupdate
