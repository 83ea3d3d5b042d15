#pragma once

namespace portal {

// A page-script function that sets a date input and answers the value it kept. The datepicker
// keeps its own idea of the date, so a plain value change would be undone by it; pages
// without the plug-in only need the value and "change".
inline constexpr const char* date_setter_function = R"(function setDate(element, value) {
    try {
        if (window.jQuery && typeof window.jQuery(element).datepicker === 'function') {
            window.jQuery(element).datepicker('setDate', value);
            window.jQuery(element).trigger('change');
        } else {
            element.value = value;
            element.dispatchEvent(new Event('change'));
        }
    } catch (error) {
        element.value = value;
        element.dispatchEvent(new Event('change'));
    }
    return String(element.value);
}
)";

// The page's mark of the last one-script press: the page state reads it back.
inline constexpr const char* press_mark_name = "__ewaybillPress";

}  // namespace portal
