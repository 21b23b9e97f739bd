// The dynamic type of the object a pointer holds. The object is named
// before typeid sees it: typeid(*p) on a smart pointer evaluates the
// call of its operator* inside typeid, which compilers warn about.
#pragma once

#include <typeinfo>

template <class Pointer>
const std::type_info &DynamicType(const Pointer &pointer)
{
    const auto &object = *pointer;
    return typeid(object);
}
