#include "ui/Messenger.h"

#include <boost/json.hpp>

void Messenger::AddMessage(const std::string& header, const std::string& message, std::function<void()> p_callback,
                           const std::string& p_btnName) {
    messageQueue.push_back({header, message, p_btnName, std::move(p_callback)});
}

void Messenger::AddJsonErrorMessage(const std::string& header, const std::string& jsonError) {
    std::string text = jsonError;
    boost::system::error_code ec;
    boost::json::parse_options opt;
    opt.max_depth = 64;
    boost::json::value v = boost::json::parse(jsonError, ec, {}, opt);
    if (!ec && v.is_object())
        if (const auto* e = v.as_object().if_contains("error"); e && e->is_object())
            if (const auto* m = e->as_object().if_contains("message"); m && m->is_string())
                text = std::string(m->as_string());
    AddMessage(header, text, {}, "OK");
}

void Messenger::AddNotification(const std::string& message) { notifQueue.push_back(message); }

void Messenger::AddDialog(const std::string& header, const std::string& body, std::function<void(bool)> callback,
                          const std::string& p_leftBtnTxt, const std::string& p_rightBtnTxt) {
    DialogObject d;
    d.Header = header;
    d.Message = body;
    d.Callback = std::move(callback);
    d.okName = p_leftBtnTxt;
    d.cancelName = p_rightBtnTxt;
    dialogQueue.push_back(std::move(d));
}

void Messenger::AddDialog3Buttons(const std::string& header, const std::string& body,
                                  std::function<void(bool)> callback) {
    DialogObject d;
    d.Header = header;
    d.Message = body;
    d.Callback = std::move(callback);
    d.okName = "JA";
    d.cancelName = "NEE";
    d.annulerenName = "ANNULEREN";
    d.has3Buttons = true;
    dialogQueue.push_back(std::move(d));
}

void Messenger::AddInput(const std::string& header, const std::string& body, const std::string& placeholder,
                         std::function<void(bool, std::string)> callback, bool IsNumeric) {
    InputObject i;
    i.Header = header;
    i.Message = body;
    i.PlaceHolder = placeholder;
    i.IsNumeric = IsNumeric;
    i.Callback = std::move(callback);
    inputQueue.push_back(std::move(i));
}
