#pragma once
// Overwriting secrets (the SMTP password and its base64 form) before their
// memory is given back, so that no copy outlives the mail run.

#include <QByteArray>
#include <QString>

// Overwrites the text's whole buffer, with every copy that shares it, and
// empties it. Text in read-only static storage is only emptied.
void WipeSecret(QString& text);
void WipeSecret(QByteArray& bytes);
