#pragma once
// A window that keeps what the code working on it reports instead of
// showing it, so that the report itself can be checked, with no box.
#include "toolkit/component.h"

#include <QList>
#include <QString>

struct TErrorReport {
    QString text;
    QString title;
};

class TReportingForm : public TForm {
public:
    using TForm::TForm;
    void ReportError(const QString& text, const QString& title) override {
        Reports.append({text, title});
    }
    QList<TErrorReport> Reports;
};
