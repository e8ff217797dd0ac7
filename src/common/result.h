// Result<T>: a value or an error text, returned by library functions that can fail.
#pragma once

#include <QString>

#include <utility>

namespace quorvane {

template <class T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    static Result failure(QString error) {
        Result r{T{}};
        r.m_error = error.isEmpty() ? QStringLiteral("unknown error") : std::move(error);
        return r;
    }

    bool ok() const { return m_error.isEmpty(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return m_value; }  // T{} when !ok()
    T& value() { return m_value; }
    const T& operator*() const { return m_value; }
    const T* operator->() const { return &m_value; }
    const QString& error() const { return m_error; }

private:
    T m_value;
    QString m_error;  // empty on success
};

// A failure that carries no value; Status() is success.
class Status {
public:
    Status() = default;
    static Status failure(QString error) {
        Status s;
        s.m_error = error.isEmpty() ? QStringLiteral("unknown error") : std::move(error);
        return s;
    }
    bool ok() const { return m_error.isEmpty(); }
    explicit operator bool() const { return ok(); }
    const QString& error() const { return m_error; }

private:
    QString m_error;
};

}  // namespace quorvane
