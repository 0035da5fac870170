#pragma once

// What an SMS code is for: the "type" of the captcha send and verify requests.
// 3 and 4 are not used.
enum VRDCaptchaType : int {
    VRDCaptchaTypeRegister = 1, // registration: the typed phone
    VRDCaptchaTypeBindPhone = 2, // phone binding: the current phone, then the new one
    VRDCaptchaTypeWithdraw = 5, // withdrawal: the bound phone
    VRDCaptchaTypeCashAccount = 6, // Alipay account binding: the bound phone
};
