// The store creator that AppStore and the views' own in-memory stores share.
export { create as createStore } from "zustand";
