#pragma once

#include <QString>

#include <optional>

// The first line of the notices that marking and vote counting show: the key
// column's title, ":" and the row's key value, nothing after the colon when the
// row has none ("姓名:张三").
QString rowNoticeMessage(const QString& keyColumn, const std::optional<QString>& keyValue);

// A pasted "选择" cell ticks its row only when it is exactly "是".
bool pastedMark(const std::optional<QString>& cell);

// The second line of the marking notice: "当前标记为：是" or "当前标记为：否".
QString markNoticeDescription(bool ticked);

// How a mark is exported.
QString markText(bool ticked);
