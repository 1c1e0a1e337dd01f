#pragma once

#include <QList>

namespace ravelto::ui {

// The objects of one kind that are alive, newest last: the process-wide instance()
// of the window, its page stack and its snackbar host is the newest (a test may
// hold a second window for a while).
template <typename T> class LiveInstances {
public:
    static void add(T *object) { list().append(object); }
    static void remove(T *object) { list().removeAll(object); }
    static T *newest() { return list().isEmpty() ? nullptr : list().last(); }

private:
    static QList<T *> &list()
    {
        static QList<T *> objects;
        return objects;
    }
};

} // namespace ravelto::ui
