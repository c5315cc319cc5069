#pragma once
// Environment variables a test changes, put back as they were (set or not)
// when the object goes.
#include <QByteArray>
#include <QList>
#include <QString>

class TEnvironment {
public:
    TEnvironment() = default;
    explicit TEnvironment(const QList<const char*>& names) {
        for (const char* name : names)
            Save(name);
    }
    ~TEnvironment() {
        for (qsizetype i = m_saved.size() - 1; i >= 0; --i) {
            const TSaved& s = m_saved.at(i);
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

    // Remembers the variable, then sets it.
    void Set(const char* name, const QByteArray& value) {
        Save(name);
        qputenv(name, value);
    }

private:
    struct TSaved {
        const char* name;
        QByteArray value;
        bool set;
    };
    void Save(const char* name) {
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    }

    QList<TSaved> m_saved;
};
