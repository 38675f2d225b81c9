#pragma once
// Named events of the capture console's windows and engines. A source declares an event as a
// member (CEvent<float> EventZoomLevelChanged); receivers hook one of their int-returning methods.
//
// Order: hooking puts the handler at the front, and raising calls the handlers from the front, so
// the most recently hooked runs first. Every handler runs, synchronously, on the raising thread.
// Hooking the same pair twice adds two entries; unhooking removes the first match from the front.
//
// No lock: hook and unhook only while no thread can raise the event.
#include <array>
#include <cstring>
#include <forward_list>
#include <functional>
#include <typeindex>

namespace kp::capture {

template <class... Args>
class CEvent {
 public:
  // Always 0.
  template <class R>
  int Hook(R* receiver, int (R::*method)(Args...)) {
    m_entries.push_front(Entry{receiver, typeid(R), KeyOf(method),
                               [receiver, method](Args... args) { return (receiver->*method)(args...); }});
    return 0;
  }

  // 0 when an entry was removed, 1 when none matched.
  template <class R>
  int Unhook(R* receiver, int (R::*method)(Args...)) {
    const Key key = KeyOf(method);
    auto before = m_entries.before_begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); before = it, ++it) {
      if (it->receiver == receiver && it->type == typeid(R) && it->key == key) {
        m_entries.erase_after(before);
        return 0;
      }
    }
    return 1;
  }

  // The result of the last handler called; 0 when there is none.
  int Raise(Args... args) {
    int result = 0;
    for (Entry& e : m_entries) result = e.call(args...);
    return result;
  }

  bool Empty() const { return m_entries.empty(); }
  int Count() const {
    int n = 0;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) ++n;
    return n;
  }

 private:
  // A member-function pointer is at most two words on the compilers we build with.
  using Key = std::array<unsigned char, 2 * sizeof(void*)>;
  template <class M>
  static Key KeyOf(M method) {
    static_assert(sizeof(M) <= sizeof(Key), "member function pointer too large");
    Key key{};
    std::memcpy(key.data(), &method, sizeof(M));
    return key;
  }

  struct Entry {
    const void* receiver;
    std::type_index type;
    Key key;
    std::function<int(Args...)> call;
  };
  std::forward_list<Entry> m_entries;
};

}  // namespace kp::capture
